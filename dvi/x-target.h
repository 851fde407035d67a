// Drawing a page into the X window of current_win.
#ifndef PEMU_DVI_X_TARGET_H
#define PEMU_DVI_X_TARGET_H

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include "dvi/draw-target.h"

class x_target final : public draw_target {
public:
    void fill_rule(int x, int y, int w, int h) override;
    void put_bitmap(const bitmap &bm, int x, int y) override;
    void put_grey_image(const grey_image &img, int x, int y) override;
    void draw_border(int x, int y, int w, int h, border_kind kind) override;
    void draw_line(int x1, int y1, int x2, int y2) override;
    void set_clip(const redraw_box &box) override;
    void clear_clip() override;
};

// The image header that greyscale images are put through: the visual's
// pixel format, without data of its own. Made on first use.
XImage *grey_image_header();

// Makes a GC with the given function, round caps and joins, or changes an
// existing one in place.
GC set_or_create_gc(GC gc, int function, Pixel fg, Pixel bg);

#endif
