// Reading numbers from font files, and the checks all glyph readers share.
#include "dvi/font-readers.h"

#include <limits>

#include "base/messages.h"

// Reads big-endian numbers byte by byte and ends in a fatal error when the file runs out, so glyph
// readers need not test each read. byte() and the positioning calls share the stream's position
// and fail through cut_short(). The check functions judge values already read: a checksum mismatch
// only warns, while a size or reference point out of range is fatal.
unsigned font_input::byte() {
    int c = std::getc(fp_);
    if (c == EOF)
        cut_short();
    return static_cast<unsigned>(c);
}

uint32_t font_input::get_unsigned(int n) {
    uint32_t v = 0;
    while (n-- > 0)
        v = (v << 8) | byte();
    return v;
}

// Only the first byte carries the sign, so at least one byte is read: ff fe becomes 0xffffffff,
// then 0xfffffffe, which is -2.
int32_t font_input::get_signed(int n) {
    uint32_t v = byte();
    if (v & 0x80)
        v |= 0xffffff00u;
    while (--n > 0)
        v = (v << 8) | byte();
    return static_cast<int32_t>(v);
}

void font_input::skip(uint64_t n) {
    // Skipping past the end is noticed by the next read.
    long here = tell();
    uint64_t target = static_cast<uint64_t>(here) + n;
    if (target > static_cast<uint64_t>(std::numeric_limits<long>::max()))
        cut_short();
    seek(static_cast<long>(target));
}

void font_input::seek(long offset) {
    if (offset < 0 || std::fseek(fp_, offset, SEEK_SET) != 0)
        cut_short();
}

long font_input::tell() { return std::ftell(fp_); }

// Goes to the end and back, so a read in progress continues where it was.
long font_input::size() {
    long here = tell();
    if (std::fseek(fp_, 0, SEEK_END) != 0)
        cut_short();
    long end = tell();
    seek(here);
    return end;
}

void font_input::cut_short() { pemu_fatal("Unexpected end of font file %s", name_.c_str()); }

// A checksum of 0 on either side means there is nothing to compare.
void check_font_checksum(const font *f, uint32_t file_checksum, const char *format, bool hush) {
    if (f->checksum != 0 && file_checksum != 0 && f->checksum != file_checksum && !hush)
        pemu_warning("Checksum mismatch (dvi = %lu, %s = %lu) in font file %s", static_cast<unsigned long>(f->checksum),
                     format, static_cast<unsigned long>(file_checksum), f->file.path.c_str());
}

void check_glyph_size(uint32_t code, long w, long h, const font *f) {
    if (w < 0 || h < 0 || w > max_drawable_side || h > max_drawable_side)
        pemu_fatal("Character %d too large (%ld x %ld, max is %d x %d) in file %s", static_cast<int>(code), w, h,
                   max_drawable_side, max_drawable_side, f->name.c_str());
}

void check_hot_spot(uint32_t code, long x, long y, const font *f) {
    // Both coordinates must fit in 16 signed bits, -32768 to 32767.
    if (x < std::numeric_limits<int16_t>::min() || x > std::numeric_limits<int16_t>::max() ||
        y < std::numeric_limits<int16_t>::min() || y > std::numeric_limits<int16_t>::max())
        pemu_fatal("Character %d has its reference point too far off (%ld, %ld) in file %s", static_cast<int>(code),
                   x, y, f->name.c_str());
}
