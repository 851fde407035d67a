// Drawing a page into memory, for tests and benchmarks: one byte per pixel.
#ifndef PEMU_DVI_IMAGE_TARGET_H
#define PEMU_DVI_IMAGE_TARGET_H

#include <cstdint>
#include <string>
#include <vector>

#include "dvi/draw-target.h"

enum : uint8_t { IMG_BACKGROUND = 0, IMG_INK = 1, IMG_HIGHLIGHT = 2 };

struct page_image {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels; // row after row

    void reset(int w, int h);
    uint8_t at(int x, int y) const;
    bool ink(int x, int y) const { return at(x, y) == IMG_INK; }
    long ink_count() const;
    // Portable bitmap (P4): ink black, everything else white.
    std::string to_pbm() const;
};

class image_target final : public draw_target {
public:
    explicit image_target(page_image &img) : img_(img) {}
    void fill_rule(int x, int y, int w, int h) override;
    void put_bitmap(const bitmap &bm, int x, int y) override;
    void draw_border(int x, int y, int w, int h, border_kind kind) override;
    void set_clip(const redraw_box &box) override;
    void clear_clip() override;

private:
    void plot(int x, int y, uint8_t v);
    page_image &img_;
    bool clipped_ = false;
    redraw_box clip_;
};

#endif
