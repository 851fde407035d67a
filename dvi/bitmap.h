// The glyph raster shared by every glyph reader and every user of glyphs.
#ifndef PEMU_DVI_BITMAP_H
#define PEMU_DVI_BITMAP_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Rows are bytes_wide bytes apart, bytes_wide being the width rounded up to
// whole 32-bit units. Each unit is in the machine's byte order, its lowest
// bit the leftmost pixel; a set bit is ink. X puts these rows directly
// (XYBitmap, unit 32, least significant bit first, host byte order).
struct bitmap {
    uint16_t w = 0;
    uint16_t h = 0;
    int16_t bytes_wide = 0;
    std::vector<uint32_t> bits;

    size_t units_per_row() const { return static_cast<size_t>(bytes_wide) / 4; }
    uint32_t *row(unsigned y) { return bits.data() + y * units_per_row(); }
    const uint32_t *row(unsigned y) const { return bits.data() + y * units_per_row(); }
    bool pixel(unsigned x, unsigned y) const { return (row(y)[x / 32] >> (x % 32)) & 1u; }
};

// Gives the bitmap a cleared raster of w × h pixels (at least one unit, so
// that an empty glyph still has bits to point at). The size is computed in
// size_t and checked; returns false when it cannot be represented.
bool alloc_bitmap(bitmap &bm, unsigned long w, unsigned long h);

#endif
