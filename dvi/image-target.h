// Drawing a page into memory, for tests and benchmarks: one pixel value per
// pixel, combined with what is there by the glyph contexts' raster
// functions as the X server would, so that grey levels and colours can be
// checked without a display. With the memory colour device pixel values
// are 0xRRGGBB.
#ifndef PEMU_DVI_IMAGE_TARGET_H
#define PEMU_DVI_IMAGE_TARGET_H

#include <cstdint>
#include <string>
#include <vector>

#include "dvi/draw-target.h"

struct page_image {
    int width = 0, height = 0;
    uint32_t background = 0xffffff; // what reset fills in; set to the page's background
    uint32_t highlight = 0x0000ff;  // the page frame, which is not ink
    uint32_t plane_mask = 0xffffff; // the bits a pixel has
    std::vector<uint32_t> pixels;   // row after row

    void reset(int w, int h);
    uint32_t at(int x, int y) const; // the background outside
    // Anything drawn but the frame: glyphs and rules, whatever their colour.
    bool ink(int x, int y) const;
    long ink_count() const;
    // Portable bitmap (P4): ink black, everything else white.
    std::string to_pbm() const;
    // Portable pixmap (P6) of the pixel values as 0xRRGGBB.
    std::string to_ppm() const;
};

class image_target final : public draw_target {
public:
    explicit image_target(page_image &img) : img_(img) {}
    void fill_rule(int x, int y, int w, int h) override;
    void put_bitmap(const bitmap &bm, int x, int y) override;
    void put_grey_image(const grey_image &img, int x, int y) override;
    void draw_border(int x, int y, int w, int h, border_kind kind) override;
    void set_clip(const redraw_box &box) override;
    void clear_clip() override;

private:
    bool inside(int x, int y) const;
    bool clip_rect(int *x0, int *y0, int *x1, int *y1) const;
    template <typename Source> void put_rect(int x, int y, int w, int h, int function, Source src);
    page_image &img_;
    bool clipped_ = false;
    redraw_box clip_;
};

// An X raster function (GXclear to GXset) applied to a source and a
// destination pixel.
uint32_t raster_op(int function, uint32_t src, uint32_t dst);

#endif
