// Drawing a page into the X window of current_win.
#ifndef PEMU_DVI_X_TARGET_H
#define PEMU_DVI_X_TARGET_H

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

#include "dvi/draw-target.h"
#include "dvi/image-target.h"
#include "dvi/window-image.h"

// Each object as a request of its own, through the graphics contexts of
// globals.
class x_target final : public draw_target {
public:
    void fill_rule(int x, int y, int w, int h) override;
    void put_bitmap(const bitmap &bm, int x, int y) override;
    void put_grey_image(const grey_image &img, int x, int y) override;
    void draw_border(int x, int y, int w, int h, border_kind kind) override;
    void draw_line(int x1, int y1, int x2, int y2) override;
    void draw_rule_line(int x1, int y1, int x2, int y2) override;
    void draw_rule_point(int x, int y) override;
    void set_clip(const redraw_box &box) override;
    void clear_clip() override;
};

// A pass composed in memory, as the in-memory page is, over the visible part
// of the area being redrawn, and sent in one go; objects that reach beyond
// that part are also drawn straight into the window. The canvas is kept in
// tiles: a tile starts as the window's background when something is first
// drawn on it, and only such tiles are sent, since the window shows the
// background (or this very page) wherever the pass draws nothing. The page
// frame is drawn straight into the window too, and into each tile as it
// starts.
class composed_x_target final : public draw_target {
public:
    void fill_rule(int x, int y, int w, int h) override;
    void put_bitmap(const bitmap &bm, int x, int y) override;
    void put_grey_image(const grey_image &img, int x, int y) override;
    void draw_border(int x, int y, int w, int h, border_kind kind) override;
    void draw_rule_line(int x1, int y1, int x2, int y2) override;
    void draw_rule_point(int x, int y) override;
    void set_clip(const redraw_box &box) override;
    void clear_clip() override;
    void begin_pass(const redraw_box &box) override;
    void flush() override;
    void window_cleared(unsigned long background) override;

    window_image &image() { return image_; }
    bool composing() const { return composing_; }

    static constexpr int tile_size = 16;

private:
    // True when the object lies wholly in the composed part.
    bool composed_only(int x, int y, int w, int h) const;
    // draw(target) for an object of w × h at window (x, y).
    template <typename Draw> void put(int x, int y, int w, int h, Draw draw);
    // Starts the tiles that a w × h object at window (x, y) meets.
    void touch(int x, int y, int w, int h);
    void start_tile(int tx, int ty);
    // The started tiles as few rectangles (canvas pixels).
    std::vector<redraw_box> started_parts() const;

    x_target direct_;
    canvas_target canvas_;
    window_image image_;
    bool composing_ = false;
    Window win_ = 0;
    uint32_t background_ = 0;
    std::vector<uint8_t> started_; // per tile, row after row
    int tiles_w_ = 0, tiles_h_ = 0;
    bool has_frame_ = false;
    struct {
        int x = 0, y = 0, w = 0, h = 0;
    } frame_;
};

// The window target that draw_page uses unless another is set.
composed_x_target &window_target();

// The part of current_win's window that shows on the screen (window
// pixels), or an empty box when that is not known.
redraw_box visible_part();

// The image header that greyscale images are put through: the visual's
// pixel format, without data of its own. Made on first use.
XImage *grey_image_header();

// Makes a GC with the given function, round caps and joins, or changes an
// existing one in place.
GC set_or_create_gc(GC gc, int function, Pixel fg, Pixel bg);

#endif
