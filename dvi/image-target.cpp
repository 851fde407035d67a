// An in-memory page image.
#include "dvi/image-target.h"

#include <X11/X.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "dvi/color-change.h"

void page_image::reset(int w, int h) {
    width = w > 0 ? w : 0;
    height = h > 0 ? h : 0;
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), background);
}

uint32_t page_image::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return background;
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

bool page_image::ink(int x, int y) const {
    uint32_t p = at(x, y);
    return p != background && p != highlight;
}

long page_image::ink_count() const {
    long n = 0;
    for (uint32_t p : pixels)
        n += p != background && p != highlight;
    return n;
}

std::string page_image::to_pbm() const {
    std::string out = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    size_t row_bytes = (static_cast<size_t>(width) + 7) / 8;
    for (int y = 0; y < height; ++y) {
        std::string row(row_bytes, '\0');
        for (int x = 0; x < width; ++x)
            if (ink(x, y))
                row[static_cast<size_t>(x) / 8] = static_cast<char>(row[static_cast<size_t>(x) / 8] | (0x80 >> (x % 8)));
        out += row;
    }
    return out;
}

std::string page_image::to_ppm() const {
    std::string out = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    out.reserve(out.size() + pixels.size() * 3);
    for (uint32_t p : pixels) {
        out += static_cast<char>((p >> 16) & 0xff);
        out += static_cast<char>((p >> 8) & 0xff);
        out += static_cast<char>(p & 0xff);
    }
    return out;
}

uint32_t raster_op(int function, uint32_t src, uint32_t dst) {
    uint32_t r = 0;
    if (function & 1)
        r |= src & dst;
    if (function & 2)
        r |= src & ~dst;
    if (function & 4)
        r |= ~src & dst;
    if (function & 8)
        r |= ~src & ~dst;
    return r;
}

bool image_target::inside(int x, int y) const {
    if (x < 0 || y < 0 || x >= img_.width || y >= img_.height)
        return false;
    return !clipped_ || (x >= clip_.min_x && x < clip_.max_x && y >= clip_.min_y && y < clip_.max_y);
}

bool image_target::clip_rect(int *x0, int *y0, int *x1, int *y1) const {
    *x0 = std::max(*x0, 0);
    *y0 = std::max(*y0, 0);
    *x1 = std::min(*x1, img_.width);
    *y1 = std::min(*y1, img_.height);
    if (clipped_) {
        *x0 = std::max(*x0, clip_.min_x);
        *y0 = std::max(*y0, clip_.min_y);
        *x1 = std::min(*x1, clip_.max_x);
        *y1 = std::min(*y1, clip_.max_y);
    }
    return *x0 < *x1 && *y0 < *y1;
}

// Puts src(i, j) for the pixels of a w × h rectangle at (x, y) that lie
// inside the image and the clip.
template <typename Source>
void image_target::put_rect(int x, int y, int w, int h, int function, Source src) {
    int x0 = x, y0 = y, x1 = x + w, y1 = y + h;
    if (!clip_rect(&x0, &y0, &x1, &y1))
        return;
    const uint32_t mask = img_.plane_mask;
    auto each = [&](auto op) {
        for (int py = y0; py < y1; ++py) {
            uint32_t *row = img_.pixels.data() + static_cast<size_t>(py) * static_cast<size_t>(img_.width);
            for (int px = x0; px < x1; ++px) {
                uint32_t &dst = row[px];
                uint32_t v = src(static_cast<unsigned>(px - x), static_cast<unsigned>(py - y));
                dst = (op(v, dst) & mask) | (dst & ~mask);
            }
        }
    };
    // The functions glyphs and rules use, spelled out for speed.
    switch (function) {
    case GXcopy:
        each([](uint32_t v, uint32_t) { return v; });
        break;
    case GXor:
        each([](uint32_t v, uint32_t d) { return v | d; });
        break;
    case GXandInverted:
        each([](uint32_t v, uint32_t d) { return ~v & d; });
        break;
    default:
        each([function](uint32_t v, uint32_t d) { return raster_op(function, v, d); });
    }
}

void image_target::fill_rule(int x, int y, int w, int h) {
    const gc_setting &gc = glyph_gcs.rule;
    uint32_t fg = static_cast<uint32_t>(gc.foreground);
    put_rect(x, y, w, h, gc.function, [fg](unsigned, unsigned) { return fg; });
}

void image_target::put_bitmap(const bitmap &bm, int x, int y) {
    auto put = [&](const gc_setting &gc) {
        uint32_t fg = static_cast<uint32_t>(gc.foreground), bg = static_cast<uint32_t>(gc.background);
        put_rect(x, y, bm.w, bm.h, gc.function, [&](unsigned i, unsigned j) { return bm.pixel(i, j) ? fg : bg; });
    };
    put(glyph_gcs.fore);
    if (glyph_gcs.second != second_gc::none)
        put(glyph_gcs.fore2);
}

void image_target::put_grey_image(const grey_image &img, int x, int y) {
    if (!img.exists())
        return;
    auto put = [&](const gc_setting &gc, const std::vector<uint8_t> &data) {
        bool host_order = img.msb_first == (std::endian::native == std::endian::big);
        if (img.bits_per_pixel == 32 && host_order) {
            put_rect(x, y, img.w, img.h, gc.function, [&](unsigned i, unsigned j) {
                uint32_t v;
                std::memcpy(&v, data.data() + static_cast<size_t>(j) * img.bytes_per_line + 4 * i, 4);
                return v;
            });
            return;
        }
        put_rect(x, y, img.w, img.h, gc.function,
                 [&](unsigned i, unsigned j) { return static_cast<uint32_t>(img.pixel(data, i, j)); });
    };
    put(glyph_gcs.fore, img.grey_pixels);
    if (glyph_gcs.second != second_gc::none && img.grey_pixels2.size() == img.grey_pixels.size())
        put(glyph_gcs.fore2, img.grey_pixels2);
}

void image_target::draw_border(int x, int y, int w, int h, border_kind) {
    auto plot = [&](int px, int py) {
        if (inside(px, py))
            img_.pixels[static_cast<size_t>(py) * static_cast<size_t>(img_.width) + static_cast<size_t>(px)] =
                img_.highlight;
    };
    for (int i = 0; i < w; ++i) {
        plot(x + i, y);
        plot(x + i, y + h - 1);
    }
    for (int j = 0; j < h; ++j) {
        plot(x, y + j);
        plot(x + w - 1, y + j);
    }
}

void image_target::set_clip(const redraw_box &box) {
    clipped_ = true;
    clip_ = box;
}

void image_target::clear_clip() { clipped_ = false; }
