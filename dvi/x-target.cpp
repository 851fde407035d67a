// Drawing into current_win's window with the graphics contexts of globals.
#include "dvi/x-target.h"

#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>

#include "base/globals.h"
#include "base/messages.h"
#include "base/resources.h"
#include "dvi/colors.h"

namespace {

// The target page_target() falls back to while current_target is null. The clearing helpers below
// report to its image even when another target is set, so its record of what the window shows has
// to follow changes made outside its own passes.
composed_x_target the_window_target;
draw_target *current_target = nullptr;

// The contexts a page drawing clips to the redraw region.
GC *clipped_gcs[] = {&globals.gc.fore, &globals.gc.fore2, &globals.gc.fore2_alt1, &globals.gc.fore2_alt2,
                     &globals.gc.rule, &globals.gc.high,  &globals.gc.linkcolor,  &globals.gc.copy};

} // namespace

draw_target &page_target() { return current_target != nullptr ? *current_target : the_window_target; }
// Only the pointer is kept, so t must outlive its time as the page target; null returns drawing to
// the_window_target.
void set_page_target(draw_target *t) { current_target = t; }
composed_x_target &window_target() { return the_window_target; }
// The order matters: the flushes come first because sending a pass renews the record of what the
// window shows, and the last call then drops that record so that the next pass is put whole.
void hand_over_page_window() {
    page_target().flush();
    if (&page_target() != &the_window_target)
        the_window_target.flush();
    // Whatever comes next draws where and what the viewer cannot tell.
    window_drawn_over(page_win.win);
}
// A width or height of 0 reaches the window's edge, as in XClearArea. X window sizes fit in 16
// bits, so 65536 pixels from any x or y inside the window end beyond its edge.
void window_drawn_over(unsigned long win, int x, int y, unsigned w, unsigned h) {
    constexpr unsigned to_edge = 1u << 16;
    the_window_target.image().drawn_over(win, x, y, static_cast<int>(w != 0 ? w : to_edge),
                                         static_cast<int>(h != 0 ? h : to_edge));
}
void window_drawn_over(unsigned long win) { the_window_target.image().drawn_over(win); }
void clear_whole_page_window() {
    if (G_display == nullptr || page_win.win == 0)
        return;
    XClearWindow(G_display, page_win.win);
    window_drawn_over(page_win.win);
}
// XClearArea is told to send no Expose event, so the area is added to the window's region by hand.
// That happens even when there is no window to clear yet.
void clear_and_expose(win_rec &w, int x, int y, unsigned width, unsigned height) {
    if (G_display != nullptr && w.win != 0) {
        XClearArea(G_display, w.win, x, y, width, height, False);
        window_drawn_over(w.win, x, y, width, height);
    }
    expose_region_add(w, x, y, width, height);
}
void clear_window_for_page() { the_window_target.clear_page_window(); }

void x_target::fill_rule(int x, int y, int w, int h) {
    if (current_win.win == 0 || globals.gc.rule == nullptr)
        return;
    XFillRectangle(G_display, current_win.win, globals.gc.rule, x, y, static_cast<unsigned>(w),
                   static_cast<unsigned>(h));
}

// G_image is one shared header that borrows the glyph's raster for each call. XPutImage only reads
// the pixels and has finished with them when it returns, which is why the const can be cast away
// and the pointer dropped at the end. With fore2 present the same bits are put a second time
// through that context.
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

// One header is made on first use and kept, without pixels of its own. Callers must set its size,
// line length and data before each put. While the display or visual is missing it returns null,
// and a later call tries again.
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
    // Both puts share the header's size and line length, so the second set of pixels is used only
    // when it is as long as the first; a shorter one would be read past its end.
    if (globals.gc.fore2 != nullptr && img.grey_pixels2.size() == img.grey_pixels.size()) {
        header->data = reinterpret_cast<char *>(const_cast<uint8_t *>(img.grey_pixels2.data()));
        XPutImage(G_display, current_win.win, globals.gc.fore2, header, 0, 0, x, y, img.w, img.h);
    }
    header->data = nullptr; // the pixels belong to the glyph
}

void x_target::draw_border(int x, int y, int w, int h, border_kind) {
    if (current_win.win == 0 || globals.gc.high == nullptr)
        return;
    // XDrawRectangle touches one pixel more than the width and height it is given, hence the
    // subtraction: x = 5 and w = 10 draw columns 5 to 14. This needs w and h of at least 1.
    XDrawRectangle(G_display, current_win.win, globals.gc.high, x, y, static_cast<unsigned>(w - 1),
                   static_cast<unsigned>(h - 1));
}

void x_target::draw_line(int x1, int y1, int x2, int y2) {
    if (current_win.win == 0 || globals.gc.high == nullptr)
        return;
    XDrawLine(G_display, current_win.win, globals.gc.high, x1, y1, x2, y2);
}

void x_target::draw_rule_line(int x1, int y1, int x2, int y2) {
    if (current_win.win == 0 || globals.gc.rule == nullptr)
        return;
    XDrawLine(G_display, current_win.win, globals.gc.rule, x1, y1, x2, y2);
}

void x_target::draw_rule_point(int x, int y) {
    if (current_win.win == 0 || globals.gc.rule == nullptr)
        return;
    XDrawPoint(G_display, current_win.win, globals.gc.rule, x, y);
}

// The box's max sides are exclusive, so min_x 10 and max_x 30 give a width of 20. An empty or
// inverted box gives a size of 0 instead of wrapping round, and then nothing is drawn. The clip
// stays in the shared contexts until clear_clip(), and coordinates must fit X's 16 bits.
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

// An existing context is changed in place, so copies of its handle stay valid. A new one is made
// on the top-level widget's window, which must therefore be realized first.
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

// ---------------------------------------------------------------- composed

namespace {

// Boxes that do not meet give an inverted result, which box_empty() recognizes: columns 0 to 10
// and 20 to 30 yield min_x 20 and max_x 10.
redraw_box intersection(const redraw_box &a, const redraw_box &b) {
    return {std::max(a.min_x, b.min_x), std::min(a.max_x, b.max_x), std::max(a.min_y, b.min_y),
            std::min(a.max_y, b.max_y)};
}

// Xlib answers from its own copy of the context, so asking at each pass costs no round trip to the
// server.
unsigned long gc_foreground(GC gc, unsigned long fallback) {
    XGCValues v;
    if (gc == nullptr || !XGetGCValues(G_display, gc, GCForeground, &v))
        return fallback;
    return v.foreground;
}

} // namespace

// The page's widget slides under the clip widget, so its position is negative once scrolled. At x
// = -200, with a page 1000 wide and a clip 500 wide, columns 200 to 700 show. Other windows count
// as wholly visible.
redraw_box visible_part(const win_rec &w) {
    Widget draw = globals.widgets.draw_widget, clip = globals.widgets.clip_widget;
    if (w.win == page_win.win && draw != nullptr && clip != nullptr) {
        Position x = 0, y = 0;
        Dimension dw = 0, dh = 0, cw = 0, ch = 0;
        XtVaGetValues(draw, XtNx, &x, XtNy, &y, XtNwidth, &dw, XtNheight, &dh, nullptr);
        XtVaGetValues(clip, XtNwidth, &cw, XtNheight, &ch, nullptr);
        return {std::max(0, -x), std::min<int>(dw, -x + cw), std::max(0, -y), std::min<int>(dh, -y + ch)};
    }
    if (w.width > 0 && w.height > 0)
        return {0, w.width, 0, w.height};
    return {};
}

redraw_box visible_part() { return visible_part(current_win); }

namespace {

bool box_empty(const redraw_box &b) { return b.max_x <= b.min_x || b.max_y <= b.min_y; }

bool box_covers(const redraw_box &outer, const redraw_box &inner) {
    return outer.min_x <= inner.min_x && outer.max_x >= inner.max_x && outer.min_y <= inner.min_y &&
           outer.max_y >= inner.max_y;
}

void clear_area(Window win, int x, int y, int w, int h) {
    XClearArea(G_display, win, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), False);
    window_drawn_over(win, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
}

// Clears all of win but box; a width or height of 0 reaches the window's edge.
void clear_around(Window win, const redraw_box &box) {
    // The test is needed because a height of 0 means "to the edge": with min_y at 0 this call
    // would clear the whole window, box included. The same holds for min_x below.
    if (box.min_y > 0)
        clear_area(win, 0, 0, 0, box.min_y);
    clear_area(win, 0, box.max_y, 0, 0);
    int h = box.max_y - box.min_y;
    if (box.min_x > 0)
        clear_area(win, 0, box.min_y, box.min_x, h);
    clear_area(win, box.max_x, box.min_y, 0, h);
}

} // namespace

// Clears at once only what is out of view and leaves the visible part pending, so that a pass
// covering it can replace the old page without a blank moment between. A pass or a flush must
// follow to settle it.
void composed_x_target::clear_page_window() {
    if (G_display == nullptr || page_win.win == 0)
        return;
    redraw_box v = visible_part(page_win);
    // With nothing visible, or a box beyond the signed 16-bit coordinates of X requests, there is
    // nothing to defer and the window is cleared whole.
    if (box_empty(v) || v.max_x > 32767 || v.max_y > 32767) {
        clear_whole_page_window();
        clear_pending_ = false;
        return;
    }
    clear_around(page_win.win, v);
    clear_pending_ = true;
    pending_win_ = page_win.win;
    pending_box_ = v;
}

// Carries out the postponed clear, at most once. If the page window has been replaced since, the
// clear is dropped, as its box belonged to the old window.
void composed_x_target::settle_clear() {
    if (!clear_pending_)
        return;
    clear_pending_ = false;
    if (G_display != nullptr && pending_win_ == page_win.win && pending_win_ != 0)
        clear_area(pending_win_, pending_box_.min_x, pending_box_.min_y, pending_box_.max_x - pending_box_.min_x,
                   pending_box_.max_y - pending_box_.min_y);
}

// composing_ becomes true only at the very end, so each early return leaves objects going straight
// to the window. Those returns settle the pending clear first, since no image will come to cover
// it.
void composed_x_target::begin_pass(const redraw_box &box) {
    composing_ = false;
    win_ = current_win.win;
    if (G_display == nullptr || win_ == 0) {
        settle_clear();
        return;
    }
    redraw_box r = intersection(box, visible_part());
    if (box_empty(r) ||
        !image_.reserve(G_display, G_visual, G_depth, r.min_x, r.min_y, r.max_x - r.min_x, r.max_y - r.min_y)) {
        settle_clear();
        return;
    }
    // The clear may wait for the image only if the image hides all of it. With columns 0 to 500
    // pending, a pass over 0 to 300 would leave the old page in the rest.
    if (clear_pending_ && (win_ != pending_win_ || !box_covers(r, pending_box_)))
        settle_clear();
    clear_deferred_ = clear_pending_;
    objects_ = 0;
    pass_start_ = std::chrono::steady_clock::now();
    pixel_canvas &c = image_.canvas();
    c.highlight = static_cast<uint32_t>(gc_foreground(globals.gc.high, resource.hl_Pixel));
    // What the window shows where it is exposed or cleared.
    background_ = static_cast<uint32_t>(bg_current != nullptr ? bg_current->pixel : resource.back_Pixel);
    image_.start_canvas(background_);
    canvas_ = canvas_target(c);
    composing_ = true;
}

// On a slow pass the old page is blanked early. The clock is read only at every 1024th object: if
// object 1024 comes after 90 ms nothing happens, and if object 2048 comes after 180 ms the clear
// goes out. XFlush is needed because Xlib would otherwise hold the request in its buffer.
void composed_x_target::clear_if_slow() {
    if (!clear_deferred_ || ++objects_ % 1024 != 0)
        return;
    if (std::chrono::steady_clock::now() - pass_start_ < std::chrono::milliseconds(150))
        return;
    // The window shows the old page no longer; the pass still covers it.
    clear_deferred_ = false;
    settle_clear();
    XFlush(G_display);
}

// A deferred clear is cancelled when an image is about to replace it; any other pending clear is
// issued before the send, since afterwards it would wipe the new image.
void composed_x_target::flush() {
    // What the pass sends covers what the clear would have cleared.
    if (clear_deferred_ && composing_)
        clear_pending_ = false;
    clear_deferred_ = false;
    settle_clear();
    if (!composing_)
        return;
    // Reset before sending, so a second flush without a new pass sends nothing.
    composing_ = false;
    // A magnifier closed while it was drawn into is gone with its window.
    if (win_ != page_win.win && win_ != magnifier_win.win)
        return;
    // The magnifier draws its ticks over each pass.
    image_.send(win_, win_ == page_win.win);
}

// Brings a pass in progress into line with a page window that was just cleared: the canvas starts
// over in the new background, and the image forgets what the window showed, so the send puts
// everything.
void composed_x_target::window_cleared(unsigned long background) {
    if (!composing_ || win_ != page_win.win)
        return;
    // What was drawn is gone, the frame too.
    background_ = static_cast<uint32_t>(background);
    image_.fill_canvas(background_);
    image_.drawn_over(win_);
}

// The sums are made in long so that large coordinates cannot overflow. For a canvas of 200 columns
// from 100, an object at x = 290 fits with w = 10 but not with w = 11.
bool composed_x_target::composed_only(int x, int y, int w, int h) const {
    const pixel_canvas &c = canvas_.canvas();
    return x >= c.x0 && y >= c.y0 && static_cast<long>(x) + w <= static_cast<long>(c.x0) + c.width &&
           static_cast<long>(y) + h <= static_cast<long>(c.y0) + c.height;
}

// The box is noted before drawing because the next pass on the same buffer restores only noted
// places; an object left out would remain visible there.
template <typename Draw> void composed_x_target::put(int x, int y, int w, int h, Draw draw) {
    if (composing_)
        image_.note_drawn(x, y, w, h);
    put_noted(x, y, w, h, draw);
}

// An object goes into the canvas, and straight to the window as well when
// it reaches beyond the canvas.
template <typename Draw> void composed_x_target::put_noted(int x, int y, int w, int h, Draw draw) {
    if (composing_) {
        // Comes before the drawing, so that an early clear cannot wipe what this object puts
        // directly into the window.
        clear_if_slow();
        draw(static_cast<draw_target &>(canvas_));
        if (composed_only(x, y, w, h))
            return;
    } else {
        // Drawn outside a pass, the object changes the window behind the image's back, so its box
        // is reported to be put again.
        image_.drawn_over(current_win.win, x, y, w, h);
    }
    draw(static_cast<draw_target &>(direct_));
}

void composed_x_target::fill_rule(int x, int y, int w, int h) {
    auto draw = [&](draw_target &t) { t.fill_rule(x, y, w, h); };
    put(x, y, w, h, draw);
}

void composed_x_target::draw_rule_line(int x1, int y1, int x2, int y2) {
    auto draw = [&](draw_target &t) { t.draw_rule_line(x1, y1, x2, y2); };
    // The ends may come in either order and both are drawn, hence the minimum and the added 1:
    // from 3 to 7 is 5 pixels.
    put(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1, draw);
}

void composed_x_target::draw_rule_point(int x, int y) {
    auto draw = [&](draw_target &t) { t.draw_rule_point(x, y); };
    put(x, y, 1, 1, draw);
}

void composed_x_target::put_bitmap(const bitmap &bm, int x, int y) {
    auto draw = [&](draw_target &t) { t.put_bitmap(bm, x, y); };
    put(x, y, bm.w, bm.h, draw);
}

void composed_x_target::put_grey_image(const grey_image &img, int x, int y) {
    auto draw = [&](draw_target &t) { t.put_grey_image(img, x, y); };
    put(x, y, img.w, img.h, draw);
}

// Goes round put() to note only the sides; noting the full box would make the next pass restore
// the whole interior of a page-sized frame.
void composed_x_target::draw_border(int x, int y, int w, int h, border_kind kind) {
    auto draw = [&](draw_target &t) { t.draw_border(x, y, w, h, kind); };
    if (composing_)
        image_.note_outline(x, y, w, h);
    put_noted(x, y, w, h, draw);
}

// Both targets need the clip, because an object that crosses the canvas's edge is drawn through
// each of them.
void composed_x_target::set_clip(const redraw_box &box) {
    canvas_.set_clip(box);
    direct_.set_clip(box);
}

void composed_x_target::clear_clip() {
    canvas_.clear_clip();
    direct_.clear_clip();
}
