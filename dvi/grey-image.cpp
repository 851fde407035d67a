// Greyscale glyph images.
#include "dvi/grey-image.h"

#include <limits>

namespace {

// Lays out a glyph image in memory and moves single pixel values in and out of it.
// alloc_grey_image sets the row length, depth and byte order that pixel and set_pixel work from,
// so it must come first. The buffer is an argument, which lets one geometry serve both grey_pixels
// and grey_pixels2; x and y are not checked against w and h.
size_t offset_of(const grey_image &img, unsigned x, unsigned y) {
    return static_cast<size_t>(y) * img.bytes_per_line + static_cast<size_t>(x) * (img.bits_per_pixel / 8);
}

} // namespace

bool alloc_grey_image(grey_image *img, unsigned long w, unsigned long h, int bits_per_pixel, bool msb_first) {
    if (bits_per_pixel != 8 && bits_per_pixel != 16 && bits_per_pixel != 24 && bits_per_pixel != 32)
        return false;
    constexpr unsigned long max_side = std::numeric_limits<uint16_t>::max();
    if (w > max_side || h > max_side)
        return false;
    // Both sides fit 16 bits: these products cannot overflow.
    size_t bits_per_line = static_cast<size_t>(w) * static_cast<size_t>(bits_per_pixel);
    // Rounds up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, so 4 units or 16 bytes.
    size_t bytes_per_line = (bits_per_line + 31) / 32 * 4;
    size_t bytes = bytes_per_line * static_cast<size_t>(h);
    img->w = static_cast<uint16_t>(w);
    img->h = static_cast<uint16_t>(h);
    img->bytes_per_line = static_cast<uint32_t>(bytes_per_line);
    img->bits_per_pixel = static_cast<uint8_t>(bits_per_pixel);
    img->msb_first = msb_first;
    // An image without pixels still gets one byte, since exists() tests whether this buffer is
    // empty.
    img->grey_pixels.assign(bytes > 0 ? bytes : 1, 0);
    img->grey_pixels2.clear();
    return true;
}

unsigned long grey_image::pixel(const std::vector<uint8_t> &data, unsigned x, unsigned y) const {
    const uint8_t *p = data.data() + offset_of(*this, x, y);
    int n = bits_per_pixel / 8;
    unsigned long v = 0;
    for (int i = 0; i < n; ++i) {
        // In 24 bits 0x123456 lies as 12 34 56 with msb_first, otherwise as 56 34 12.
        int byte = msb_first ? i : n - 1 - i;
        v = (v << 8) | p[byte];
    }
    return v;
}

void grey_image::set_pixel(std::vector<uint8_t> &data, unsigned x, unsigned y, unsigned long v) const {
    uint8_t *p = data.data() + offset_of(*this, x, y);
    int n = bits_per_pixel / 8;
    for (int i = 0; i < n; ++i) {
        int byte = msb_first ? n - 1 - i : i;
        p[byte] = static_cast<uint8_t>(v >> (8 * i));
    }
}
