// What the fuzz targets share: the viewer's settings for drawing into
// memory, the input as a file (the readers take files), and fatal errors
// that count as a clean result.
#ifndef PEMU_TESTS_FUZZ_FUZZ_SUPPORT_H
#define PEMU_TESTS_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/messages.h"

struct font;

namespace fuzz {

// The resources at their defaults and the file search started, as the
// viewer has them before it opens a file; once per process.
void init();

// What a document left behind, so that the next input starts as a fresh
// one would: its fonts and their glyphs, its links, colours and figures.
void forget_document();

// The input as one C string (up to its first NUL byte).
inline std::string text(const uint8_t *data, size_t size) {
    std::string s(reinterpret_cast<const char *>(data), size);
    return s.substr(0, s.find('\0'));
}

// The process's own folder (removed at exit), where its inputs go.
const std::string &own_directory();

// Writes the input into this process's own file (the same path every time)
// and returns its path.
const std::string &as_file(const uint8_t *data, size_t size, const char *suffix);

// Runs body; a fatal error has printed its message and ends only body.
template <typename Body> void surviving_fatal_errors(Body body) {
    fatal_catcher armed;
    try {
        body();
    } catch (const fatal_error &) {
    }
}

// The input as the font file name + suffix, which the file search finds
// before all others; returns the font name.
std::string as_font_file(const uint8_t *data, size_t size, const char *suffix, const char *name = "fuzz");

// DVI commands, for the documents a target writes around its input.
struct dvi_commands {
    std::vector<uint8_t> bytes;
    dvi_commands &op(uint8_t o) { return bytes.push_back(o), *this; }
    dvi_commands &number(uint32_t v, int n);
    dvi_commands &push() { return op(141); }
    dvi_commands &pop() { return op(142); }
    dvi_commands &down(int32_t sp) { return op(160).number(static_cast<uint32_t>(sp), 4); }
    dvi_commands &right(int32_t sp) { return op(146).number(static_cast<uint32_t>(sp), 4); }
    dvi_commands &font(uint8_t k) { return op(235).op(k); }
    // set1/set2, or put1/put2: the code without a move
    dvi_commands &set(uint32_t code, bool move = true);
    dvi_commands &special(const std::string &text);
};

// A font of such a document, at 10 pt design size.
struct dvi_font {
    uint8_t number;
    std::string name;
    int32_t scale = 10 << 16;
};

// The whole file: 600 dpi units as TeX writes them, each page starting
// with the definitions of all fonts, and the postamble.
std::vector<uint8_t> dvi_file(const std::vector<dvi_font> &fonts, const std::vector<dvi_commands> &pages);

// Writes the bytes to path; no input can be tried without its file.
void write_file(const std::string &path, const uint8_t *data, size_t size);
inline void write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    write_file(path, bytes.data(), bytes.size());
}

// Search steps for the term as the Find dialog asks for them, with the
// options of bits (those of searchWindowDefaults): a search, the next step,
// the step in the other direction; the question at either end of the
// document is answered (yes when answer_yes), and the event loop reports
// the search cancelled after cancel_after polls (negative: never). The
// engine's state is forgotten after.
void search_steps(const std::string &term, int bits, bool answer_yes, int cancel_after);

// A pixel font file as a font of the document: its index read, every glyph
// decoded, then drawn at full size and shrunk, 1-bit and greyscale. read_index
// is the format's index reader.
void load_and_draw_pixel_font(const uint8_t *data, size_t size, const char *suffix,
                              void (*read_index)(font *f, bool hush));

} // namespace fuzz

#endif
