// Unicode behind glyph names: the Adobe glyph list, the list's naming rules
// for names it does not hold, and Chinese font characters through GB18030.
#ifndef PEMU_DVI_GLYPH_NAMES_H
#define PEMU_DVI_GLYPH_NAMES_H

#include <cstddef>
#include <cstdint>

struct glyph_name_row {
    const char *name;
    uint32_t code;
};
// Sorted by the bytes of the names.
extern const glyph_name_row glyph_name_table[];
extern const size_t glyph_name_table_size;

// 0 when the name stands for no known character. "cjkXXYY" is the GBK
// character of the bytes XX and YY.
uint32_t glyph_name_to_unicode(const char *name);

// The code point of a two-byte GBK character, 0 when it has none.
uint32_t cjk2unicode(unsigned char first, unsigned char second);
// Closes the converter cjk2unicode keeps (at exit).
void cjk_iconv_close();

#endif
