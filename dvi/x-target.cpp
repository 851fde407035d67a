// Drawing into current_win's window with the graphics contexts of globals.
#include "dvi/x-target.h"

#include <X11/Xlib.h>

#include "base/globals.h"
#include "base/messages.h"

namespace {

x_target the_x_target;
draw_target *current_target = nullptr;

// The contexts a page drawing clips to the redraw region.
GC *clipped_gcs[] = {&globals.gc.fore, &globals.gc.fore2, &globals.gc.fore2_alt1, &globals.gc.fore2_alt2,
                     &globals.gc.rule, &globals.gc.high,  &globals.gc.linkcolor,  &globals.gc.copy};

} // namespace

draw_target &page_target() { return current_target != nullptr ? *current_target : the_x_target; }
void set_page_target(draw_target *t) { current_target = t; }

void x_target::fill_rule(int x, int y, int w, int h) {
    if (current_win.win == 0 || globals.gc.rule == nullptr)
        return;
    XFillRectangle(G_display, current_win.win, globals.gc.rule, x, y, static_cast<unsigned>(w),
                   static_cast<unsigned>(h));
}

void x_target::put_bitmap(const bitmap &bm, int x, int y) {
    if (current_win.win == 0 || G_image == nullptr || globals.gc.fore == nullptr)
        return;
    G_image->width = bm.w;
    G_image->height = bm.h;
    G_image->data = reinterpret_cast<char *>(const_cast<uint32_t *>(bm.bits.data()));
    G_image->bytes_per_line = bm.bytes_wide;
    XPutImage(G_display, current_win.win, globals.gc.fore, G_image, 0, 0, x, y, bm.w, bm.h);
    if (globals.gc.fore2 != nullptr)
        XPutImage(G_display, current_win.win, globals.gc.fore2, G_image, 0, 0, x, y, bm.w, bm.h);
    G_image->data = nullptr; // the raster belongs to the glyph
}

XImage *grey_image_header() {
    static XImage *header = nullptr;
    if (header == nullptr && G_display != nullptr && G_visual != nullptr) {
        header = XCreateImage(G_display, G_visual, G_depth, ZPixmap, 0, nullptr, 1, 1, 32, 0);
        pemu_assert(header != nullptr, "Cannot make an image of the visual");
    }
    return header;
}

void x_target::put_grey_image(const grey_image &img, int x, int y) {
    XImage *header = grey_image_header();
    if (current_win.win == 0 || header == nullptr || globals.gc.fore == nullptr || !img.exists())
        return;
    header->width = img.w;
    header->height = img.h;
    header->bytes_per_line = static_cast<int>(img.bytes_per_line);
    header->data = reinterpret_cast<char *>(const_cast<uint8_t *>(img.grey_pixels.data()));
    XPutImage(G_display, current_win.win, globals.gc.fore, header, 0, 0, x, y, img.w, img.h);
    if (globals.gc.fore2 != nullptr && img.grey_pixels2.size() == img.grey_pixels.size()) {
        header->data = reinterpret_cast<char *>(const_cast<uint8_t *>(img.grey_pixels2.data()));
        XPutImage(G_display, current_win.win, globals.gc.fore2, header, 0, 0, x, y, img.w, img.h);
    }
    header->data = nullptr; // the pixels belong to the glyph
}

void x_target::draw_border(int x, int y, int w, int h, border_kind) {
    if (current_win.win == 0 || globals.gc.high == nullptr)
        return;
    XDrawRectangle(G_display, current_win.win, globals.gc.high, x, y, static_cast<unsigned>(w - 1),
                   static_cast<unsigned>(h - 1));
}

void x_target::draw_line(int x1, int y1, int x2, int y2) {
    if (current_win.win == 0 || globals.gc.high == nullptr)
        return;
    XDrawLine(G_display, current_win.win, globals.gc.high, x1, y1, x2, y2);
}

void x_target::set_clip(const redraw_box &box) {
    XRectangle r;
    r.x = static_cast<short>(box.min_x);
    r.y = static_cast<short>(box.min_y);
    r.width = static_cast<unsigned short>(box.max_x > box.min_x ? box.max_x - box.min_x : 0);
    r.height = static_cast<unsigned short>(box.max_y > box.min_y ? box.max_y - box.min_y : 0);
    for (GC *gc : clipped_gcs)
        if (*gc != nullptr)
            XSetClipRectangles(G_display, *gc, 0, 0, &r, 1, Unsorted);
}

void x_target::clear_clip() {
    for (GC *gc : clipped_gcs)
        if (*gc != nullptr)
            XSetClipMask(G_display, *gc, None);
}

GC set_or_create_gc(GC gc, int function, Pixel fg, Pixel bg) {
    XGCValues values;
    values.function = function;
    values.foreground = fg;
    values.background = bg;
    values.cap_style = CapRound;
    values.join_style = JoinRound;
    unsigned long mask = GCFunction | GCForeground | GCBackground | GCCapStyle | GCJoinStyle;
    if (gc != nullptr) {
        XChangeGC(G_display, gc, mask, &values);
        return gc;
    }
    return XCreateGC(G_display, XtWindow(globals.widgets.top_level), mask, &values);
}
