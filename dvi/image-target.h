// Drawing into memory: one pixel value per pixel, combined with what is
// there by the glyph contexts' raster functions as the X server would, so
// that grey levels and colours can be checked without a display. The same
// code composes what a drawing pass puts into a window before it is sent.
// With the memory colour device pixel values are 0xRRGGBB.
#ifndef PEMU_DVI_IMAGE_TARGET_H
#define PEMU_DVI_IMAGE_TARGET_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dvi/color-device.h"
#include "dvi/draw-target.h"

// A rectangle of pixels to draw into: row after row, stride pixels apart,
// its first pixel at window position (x0, y0).
struct pixel_canvas {
    uint32_t *pixels = nullptr;
    int x0 = 0, y0 = 0, width = 0, height = 0;
    size_t stride = 0;
    uint32_t plane_mask = 0xffffff; // the bits a pixel has: no pixel has others
    uint32_t highlight = 0x0000ff;  // the page frame's pixel

    uint32_t *row(int y) { return pixels + static_cast<size_t>(y) * stride; }
    // Every pixel becomes v.
    void fill(uint32_t v);
};

// Fills n pixels with v at the speed of memory.
void fill_pixels(uint32_t *p, size_t n, uint32_t v);

// The page frame in memory: pure blue with a mark beyond the colour planes,
// so that ink of any colour, pure blue too, is never taken for the frame.
constexpr uint32_t memory_frame_pixel = 0x10000ff;

struct page_image {
    int width = 0, height = 0;
    uint32_t background = 0xffffff;            // what reset fills in; set to the page's background
    uint32_t highlight = memory_frame_pixel;   // the page frame, which is not ink
    uint32_t plane_mask = 0xffffff; // the bits a pixel has
    std::vector<uint32_t> pixels;   // row after row

    void reset(int w, int h);
    // The size of reset, the pixels left as they are (for a target that
    // fills them).
    void resize(int w, int h);
    uint32_t at(int x, int y) const; // the background outside
    // Anything drawn but the frame: glyphs and rules, whatever their colour.
    bool ink(int x, int y) const;
    long ink_count() const;
    // Portable bitmap (P4): ink black, everything else white.
    std::string to_pbm() const;
    // Portable pixmap (P6) of the pixel values as 0xRRGGBB (the frame's
    // mark left out).
    std::string to_ppm() const;
    pixel_canvas canvas();
};

// Draws into a canvas; window positions outside it are dropped.
class canvas_target : public draw_target {
public:
    explicit canvas_target(const pixel_canvas &c = {}) : c_(c) {}
    void set_canvas(const pixel_canvas &c) { c_ = c; }
    const pixel_canvas &canvas() const { return c_; }
    void fill_rule(int x, int y, int w, int h) override;
    void put_bitmap(const bitmap &bm, int x, int y) override;
    void put_grey_image(const grey_image &img, int x, int y) override;
    void draw_border(int x, int y, int w, int h, border_kind kind) override;
    void draw_rule_line(int x1, int y1, int x2, int y2) override;
    void draw_rule_point(int x, int y) override;
    void set_clip(const redraw_box &box) override;
    void clear_clip() override;

protected:
    // A glyph raster as put_bits reads it: valid while the glyph's bits are
    // (the glyph record itself may move meanwhile).
    struct raster_view {
        const uint32_t *bits;
        int w, h;
        size_t units; // per row
        const uint32_t *row(int y) const { return bits + static_cast<size_t>(y) * units; }
    };
    static raster_view view_of(const bitmap &bm) { return {bm.bits.data(), bm.w, bm.h, bm.units_per_row()}; }
    void put_bits(const raster_view &bm, int x, int y, const gc_setting &gc);
    // A filled rectangle and a rule line through gc.
    void fill_rect(int x, int y, int w, int h, const gc_setting &gc);
    void rule_line(int x1, int y1, int x2, int y2, const gc_setting &gc);
    // The part of a w × h rectangle at window (x, y) that is inside the
    // canvas and the clip, in canvas pixels; false when none is.
    bool clip_rect(int x, int y, int w, int h, int *x0, int *y0, int *x1, int *y1) const;

private:
    // The part of the window that drawing reaches: the canvas within the clip.
    redraw_box drawable() const;
    // A w × h rectangle in the highlight pixel.
    void span(int x, int y, int w, int h);
    void put_grey(const grey_image &img, const std::vector<uint8_t> &data, int x, int y, const gc_setting &gc);
    pixel_canvas c_;
    bool clipped_ = false;
    redraw_box clip_;
};

// The in-memory page: a canvas over the whole of a page_image. A page
// larger than the caches has its rows far apart in memory: what is drawn
// into it is kept until the pass ends (or something comes that cannot be
// kept), then drawn a band of rows at a time, each while it lies in the
// cache. A target that is to fill the background as well composes each
// band off the image and writes it out once, as a memset would.
class image_target final : public canvas_target {
public:
    enum class background { drawn_over, to_fill };
    explicit image_target(page_image &img, background b = background::drawn_over);
    ~image_target() override;
    image_target(const image_target &) = delete;
    image_target &operator=(const image_target &) = delete;

    void put_bitmap(const bitmap &bm, int x, int y) override;
    void fill_rule(int x, int y, int w, int h) override;
    void put_grey_image(const grey_image &img, int x, int y) override;
    void draw_border(int x, int y, int w, int h, border_kind kind) override;
    void draw_rule_line(int x1, int y1, int x2, int y2) override;
    void set_clip(const redraw_box &box) override;
    void clear_clip() override;
    void flush() override { compose(); }
    void release_rasters() override { compose(); }

private:
    enum class kind : uint8_t { bits, rule, border };
    // One drawing call, with the contexts and clip it came with.
    struct kept {
        kind what;
        bool second, clipped;
        border_kind border;
        raster_view raster;
        int x, y, w, h;         // window pixels it may change: the whole of a raster, rule or border
        gc_setting gc, gc2;
        redraw_box clip;
        int left, right, top, bottom; // canvas pixels it may change, right and bottom exclusive
    };
    // Keeps a call unless its rectangle lies outside the canvas or clip.
    void keep(kept k);
    // Draws what is kept (and fills the background if still to be) band by
    // band.
    void compose();
    void compose_band(int y, int h, const std::vector<uint32_t> &items);
    void replay(const kept &k);
    // Puts the background back where k may have drawn.
    void restore(const kept &k);
    pixel_canvas whole_;
    uint32_t background_;
    bool banded_, to_fill_;
    bool clipped_now_ = false;
    redraw_box clip_now_;
    // Kept from one target to the next, so that a page allocates nothing.
    struct buffers {
        std::vector<kept> calls;
        std::vector<uint32_t> by_top, active;
        std::vector<uint32_t> scratch; // the background, a band drawn into it at a time
    };
    static buffers spare_;
    buffers b_;
};

// An X raster function (GXclear to GXset) applied to a source and a
// destination pixel.
uint32_t raster_op(int function, uint32_t src, uint32_t dst);

#endif
