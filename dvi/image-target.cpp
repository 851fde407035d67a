// An in-memory page image.
#include "dvi/image-target.h"

void page_image::reset(int w, int h) {
    width = w > 0 ? w : 0;
    height = h > 0 ? h : 0;
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), IMG_BACKGROUND);
}

uint8_t page_image::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return IMG_BACKGROUND;
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

long page_image::ink_count() const {
    long n = 0;
    for (uint8_t p : pixels)
        n += p == IMG_INK;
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

void image_target::plot(int x, int y, uint8_t v) {
    if (x < 0 || y < 0 || x >= img_.width || y >= img_.height)
        return;
    if (clipped_ && (x < clip_.min_x || x >= clip_.max_x || y < clip_.min_y || y >= clip_.max_y))
        return;
    img_.pixels[static_cast<size_t>(y) * static_cast<size_t>(img_.width) + static_cast<size_t>(x)] = v;
}

void image_target::fill_rule(int x, int y, int w, int h) {
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            plot(x + i, y + j, IMG_INK);
}

void image_target::put_bitmap(const bitmap &bm, int x, int y) {
    for (unsigned j = 0; j < bm.h; ++j)
        for (unsigned i = 0; i < bm.w; ++i)
            if (bm.pixel(i, j))
                plot(x + static_cast<int>(i), y + static_cast<int>(j), IMG_INK);
}

void image_target::draw_border(int x, int y, int w, int h, border_kind) {
    for (int i = 0; i < w; ++i) {
        plot(x + i, y, IMG_HIGHLIGHT);
        plot(x + i, y + h - 1, IMG_HIGHLIGHT);
    }
    for (int j = 0; j < h; ++j) {
        plot(x, y + j, IMG_HIGHLIGHT);
        plot(x + w - 1, y + j, IMG_HIGHLIGHT);
    }
}

void image_target::set_clip(const redraw_box &box) {
    clipped_ = true;
    clip_ = box;
}

void image_target::clear_clip() { clipped_ = false; }
