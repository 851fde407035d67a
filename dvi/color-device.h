// What the colour machinery needs of the display it draws for: the kind of
// visual and its channel masks, the format of greyscale image pixels, colour
// cells, and the graphics contexts and window backgrounds that follow the
// colours. The X display provides one (dvi/color-x.h); pages drawn into
// memory use a 24-bit TrueColor stand-in, which is also the default.
#ifndef PEMU_DVI_COLOR_DEVICE_H
#define PEMU_DVI_COLOR_DEVICE_H

#include <cstddef>
#include <cstdint>

struct color_value {
    uint16_t red = 0, green = 0, blue = 0;
    bool operator==(const color_value &) const = default;
};

// One graphics context as the colour machinery sets it: an X raster
// function (GXcopy, GXor, GXandInverted) with its foreground and background.
struct gc_setting {
    int function = 3; // GXcopy
    unsigned long foreground = 0, background = 0;
    bool operator==(const gc_setting &) const = default;
};

// Which context serves as the second glyph context.
enum class second_gc { none, alt1, alt2 };

// The contexts glyphs and rules are drawn with.
struct glyph_contexts {
    gc_setting rule, fore, fore2;
    second_gc second = second_gc::none; // fore2 is in use unless none
};

struct color_device {
    bool true_color = true;
    // A display, whose user is told when glyphs fall back to copy mode;
    // memory has no colours to run short of.
    bool on_screen = true;
    unsigned long red_mask = 0xff0000, green_mask = 0xff00, blue_mask = 0xff;
    // Greyscale images: bits per pixel (8, 16, 24 or 32) and byte order.
    int bits_per_pixel = 32;
    bool msb_first = false;
    // A read-only colour cell as near to c as the colormap has; c becomes the
    // colour the cell holds. False when no cell is left.
    bool (*alloc_cell)(color_value *c, unsigned long *pixel) = nullptr;
    void (*free_cells)(const unsigned long *pixels, size_t n) = nullptr;
    // Four colour planes and a base pixel, not contiguous.
    bool (*alloc_planes)(unsigned long *base, unsigned long planes[4]) = nullptr;
    void (*store_cell)(unsigned long pixel, const color_value &c) = nullptr;
    // The glyph and rule contexts follow a colour change.
    void (*apply_contexts)(const glyph_contexts &gcs) = nullptr;
    // The page window takes the pixel as its background (a new page
    // background, or the extra planes' base pixel).
    void (*set_page_background)(unsigned long pixel) = nullptr;
    // The page window and the scrolled window around it take the extra
    // planes' base pixel as their background, and the page window is cleared.
    void (*set_plane_background)(unsigned long pixel) = nullptr;
};

// The device in use; the memory stand-in until another is set.
const color_device &colors_device();
// nullptr: back to the memory stand-in. The channel shifts are taken anew.
void set_color_device(const color_device *dev);
// The memory stand-in: TrueColor, 8 bits per channel (0xRRGGBB), 32-bit
// pixels in the host's byte order, no cells and no contexts to change, and
// nothing to tell of a colour shortage.
const color_device &memory_color_device();

#endif
