// Drawing a page into the X window of current_win.
#ifndef PEMU_DVI_X_TARGET_H
#define PEMU_DVI_X_TARGET_H

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <chrono>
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
// that part are also drawn straight into the window. The canvas starts as
// the window's background, with the page frame, and all of it is sent: the
// window needs no clearing where a pass composes.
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

    // The page window is to show its page afresh: what lies outside the
    // part that shows is cleared now, the part that shows by the next pass
    // (which composes it whole) or, when that pass does not, before anything
    // else draws there.
    void clear_page_window();

    window_image &image() { return image_; }
    bool composing() const { return composing_; }

private:
    // True when the object lies wholly in the composed part.
    bool composed_only(int x, int y, int w, int h) const;
    // draw(target) for an object of w × h at window (x, y), noted as drawn
    // there; put_noted when the caller has noted what it covers.
    template <typename Draw> void put(int x, int y, int w, int h, Draw draw);
    template <typename Draw> void put_noted(int x, int y, int w, int h, Draw draw);
    // The clear that clear_page_window left to the next pass.
    void settle_clear();
    // A pass that takes long shows that the page is being drawn anew.
    void clear_if_slow();

    x_target direct_;
    canvas_target canvas_;
    window_image image_;
    bool composing_ = false;
    Window win_ = 0;
    uint32_t background_ = 0;
    bool clear_pending_ = false;
    Window pending_win_ = 0;
    redraw_box pending_box_ = {};
    bool clear_deferred_ = false; // clear_pending_ left to the running pass
    unsigned objects_ = 0;
    std::chrono::steady_clock::time_point pass_start_;
};

// The window target that draw_page uses unless another is set.
composed_x_target &window_target();

// The part of a window that shows on the screen (window pixels), or an
// empty box when that is not known; by default current_win's.
redraw_box visible_part(const win_rec &w);
redraw_box visible_part();

// The image header that greyscale images are put through: the visual's
// pixel format, without data of its own. Made on first use.
XImage *grey_image_header();

// Makes a GC with the given function, round caps and joins, or changes an
// existing one in place.
GC set_or_create_gc(GC gc, int function, Pixel fg, Pixel bg);

#endif
