// A glyph raster: rows padded to whole 32-bit units in the machine's byte
// order, the lowest bit of a unit leftmost, a set bit ink. Every glyph
// reader and user relies on this layout.
#ifndef PEMU_DVI_BITMAP_H
#define PEMU_DVI_BITMAP_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The most pixels a glyph may have in either direction at its font's
// resolution, and a page image in memory: beyond it a raster costs
// gigabytes and minutes to make and cannot be sent to the X server whole.
inline constexpr int max_drawable_side = 16384;

// Bytes that the rasters of all glyphs, unshrunk and shrunk, hold now, so
// that a document that sets fonts at sizes of its choosing cannot take all
// memory.
inline size_t glyph_raster_bytes = 0;

// One raster's part of glyph_raster_bytes, which goes with the raster
// through copies and moves and is given back when the raster goes.
class raster_share {
public:
    raster_share() = default;
    raster_share(const raster_share &other) : bytes_(other.bytes_) { glyph_raster_bytes += bytes_; }
    raster_share(raster_share &&other) noexcept : bytes_(std::exchange(other.bytes_, 0)) {}
    raster_share &operator=(raster_share other) noexcept {
        std::swap(bytes_, other.bytes_);
        return *this;
    }
    ~raster_share() { glyph_raster_bytes -= bytes_; }
    void set(size_t bytes) {
        glyph_raster_bytes = glyph_raster_bytes - bytes_ + bytes;
        bytes_ = bytes;
    }

private:
    size_t bytes_ = 0;
};

struct bitmap {
    uint16_t w = 0;
    uint16_t h = 0;
    int16_t bytes_wide = 0;     // bytes from one row to the next
    std::vector<uint32_t> bits; // h rows of bytes_wide / 4 units; at least one unit
    raster_share share;         // the bytes of bits

    uint32_t *row(int y) { return bits.data() + static_cast<size_t>(y) * (bytes_wide / 4); }
    const uint32_t *row(int y) const { return bits.data() + static_cast<size_t>(y) * (bytes_wide / 4); }
    size_t units_per_row() const { return static_cast<size_t>(bytes_wide) / 4; }
    bool pixel(unsigned x, unsigned y) const { return (row(static_cast<int>(y))[x / 32] >> (x % 32)) & 1u; }
};

// Sets the size and a cleared raster for it. A size that the record cannot
// hold (as a font file may ask for) gives false and leaves bm alone: the
// caller reports the font as broken.
bool alloc_bitmap(bitmap *bm, unsigned long w, unsigned long h);

#endif
