// An in-memory page image.
#include "dvi/image-target.h"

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

void image_target::combine(int x, int y, int function, unsigned long src) {
    if (!inside(x, y))
        return;
    uint32_t &dst = img_.pixels[static_cast<size_t>(y) * static_cast<size_t>(img_.width) + static_cast<size_t>(x)];
    dst = (raster_op(function, static_cast<uint32_t>(src), dst) & img_.plane_mask) | (dst & ~img_.plane_mask);
}

void image_target::fill_rule(int x, int y, int w, int h) {
    const gc_setting &gc = glyph_gcs.rule;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            combine(x + i, y + j, gc.function, gc.foreground);
}

void image_target::put_bitmap(const bitmap &bm, int x, int y) {
    auto put = [&](const gc_setting &gc) {
        for (unsigned j = 0; j < bm.h; ++j)
            for (unsigned i = 0; i < bm.w; ++i)
                combine(x + static_cast<int>(i), y + static_cast<int>(j), gc.function,
                        bm.pixel(i, j) ? gc.foreground : gc.background);
    };
    put(glyph_gcs.fore);
    if (glyph_gcs.second != second_gc::none)
        put(glyph_gcs.fore2);
}

void image_target::put_grey_image(const grey_image &img, int x, int y) {
    if (!img.exists())
        return;
    auto put = [&](const gc_setting &gc, const std::vector<uint8_t> &data) {
        for (unsigned j = 0; j < img.h; ++j)
            for (unsigned i = 0; i < img.w; ++i)
                combine(x + static_cast<int>(i), y + static_cast<int>(j), gc.function, img.pixel(data, i, j));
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
