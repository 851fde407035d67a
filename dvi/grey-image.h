// The greyscale image of a shrunk glyph: one pixel value per shrunk pixel,
// in the pixel format of the display (rows padded to 32 bits), with a
// second buffer for the second glyph context.
#ifndef PEMU_DVI_GREY_IMAGE_H
#define PEMU_DVI_GREY_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct grey_image {
    uint16_t w = 0, h = 0;
    uint32_t bytes_per_line = 0;
    uint8_t bits_per_pixel = 0;
    bool msb_first = false;
    std::vector<uint8_t> grey_pixels;  // at least one byte once made
    std::vector<uint8_t> grey_pixels2; // empty unless a second context was needed

    bool exists() const { return !grey_pixels.empty(); }
    unsigned long pixel(const std::vector<uint8_t> &data, unsigned x, unsigned y) const;
    void set_pixel(std::vector<uint8_t> &data, unsigned x, unsigned y, unsigned long v) const;
};

// Sizes img for w × h pixels of bits_per_pixel (8, 16, 24 or 32) bits,
// cleared; no second buffer. False, leaving img alone, when the size cannot
// be had.
bool alloc_grey_image(grey_image *img, unsigned long w, unsigned long h, int bits_per_pixel, bool msb_first);

#endif
