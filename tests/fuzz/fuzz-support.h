// What the fuzz targets share: the viewer's settings for drawing into
// memory, the input as a file (the readers take files), and fatal errors
// that count as a clean result.
#ifndef PEMU_TESTS_FUZZ_FUZZ_SUPPORT_H
#define PEMU_TESTS_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/messages.h"

struct font;

namespace fuzz {

// The resources at their defaults and the file search started, as the
// viewer has them before it opens a file; once per process.
void init();

// The input as one C string (up to its first NUL byte).
inline std::string text(const uint8_t *data, size_t size) {
    std::string s(reinterpret_cast<const char *>(data), size);
    return s.substr(0, s.find('\0'));
}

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

// The input as a font file that the file search finds, in the current
// directory (made the directory of as_file's file); returns the font name.
std::string as_font_file(const uint8_t *data, size_t size, const char *suffix);

// A pixel font file as a font of the document: its index read, every glyph
// decoded, then drawn at full size and shrunk, 1-bit and greyscale. read_index
// is the format's index reader.
void load_and_draw_pixel_font(const uint8_t *data, size_t size, const char *suffix,
                              void (*read_index)(font *f, bool hush));

} // namespace fuzz

#endif
