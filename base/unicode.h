// Unicode for the page text: UTF-8 and Latin-1 conversions, lower case,
// accents joined with their letters, and the ASCII forms of ligatures and
// typographic characters.
#ifndef PEMU_BASE_UNICODE_H
#define PEMU_BASE_UNICODE_H

#include <cstddef>
#include <cstdint>
#include <string>

// Writes code in the UTF-8 form of up to six bytes (no terminating zero),
// lower-cased first when lower is set; *len receives the length.
void ucs4_to_utf8(uint32_t code, char *out, size_t *len, bool lower);
// Decodes one character from at most avail bytes: its length, or -1 for a
// sequence that is not well formed (overlong forms included).
int utf8_to_ucs4(const char *text, uint32_t *code, size_t avail);
// Lower-cases the text; false (after an error message) when it is not
// well-formed UTF-8. The text may change its length.
bool utf8_lowercase(std::string &text);
uint32_t ucs4_lowercase(uint32_t code);

void latin1_to_utf8_char(unsigned char c, char *out, size_t *len);
// Converts a zero-terminated Latin-1 string: the bytes written with the
// terminator, or -1 when they do not fit in capacity.
int str_latin1_to_utf8(const char *in, char *out, size_t capacity);
// Latin-1 for the selection: characters above U+00FF as "\XXXX".
std::string str_utf8_to_ascii(const char *text);

// The precomposed letter of an accent and a letter, either order as the
// pair is set; 0 when the pair has none.
uint32_t get_accented_glyph(uint32_t first, uint32_t second);
// ASCII for ligatures and typographic characters; none when code has none.
const char *expand_ligature(uint32_t code);
// What the search matches in place of a few characters; none otherwise.
const char *expand_searchchars(uint32_t code);

bool is_hyphen(uint32_t code);
bool is_ideograph(uint32_t code);

#endif
