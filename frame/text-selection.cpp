// The text selection rectangle of mouse mode 1: drawn by inverting the page,
// moved with the pointer, kept over redraws, and its text offered as the
// selection when the button is released.
#include "frame/mouse-actions.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/globals.h"
#include "base/messages.h"
#include "base/resources.h"
#include "dvi/draw-target.h"
#include "dvi/dvi-draw.h"
#include "dvi/page-index.h"
#include "frame/action-notices.h"
#include "frame/actions.h"
#include "frame/magnifier.h"
#include "gui/selection.h"
#include "gui/statusline.h"
#include "gui/x_util.h"
#include "services/search.h"

namespace {

// Shows a selection by inverting a rectangle of the page while the pointer moves, then offers the
// text under it when the button is released. text_selection_start fixes one corner and puts the
// motion and release procedures in place; motion goes through text_change_region to
// move_rectangle, and text_selection_stop fetches the text. The installed hooks take the rectangle
// off the page and put it back. All this shares the start, the last drawn corner and the page
// number, and as a second inversion undoes the first, the stored corner must match what is on the
// screen.
struct point {
    int x = -1, y = -1;
    bool set() const { return x != -1 && y != -1; }
};

point text_sel_start;
point text_sel_corner; // as last drawn
// On any other page the rectangle is neither erased nor redrawn.
int text_sel_page = -1;
GC text_sel_gc = nullptr;
GC text_sel_redraw_gc = nullptr;
std::string selection_text;

GC inverting_gc() {
    XGCValues values;
    // Inverting twice gives back the old pixels, so the rectangle can shrink without the page
    // being drawn again.
    values.function = GXinvert;
    values.line_width = 1;
    return XCreateGC(G_display, XtWindow(globals.widgets.top_level), GCFunction | GCLineWidth, &values);
}

void make_gcs() {
    if (text_sel_gc == nullptr)
        text_sel_gc = inverting_gc();
    if (text_sel_redraw_gc == nullptr)
        text_sel_redraw_gc = inverting_gc();
}

bool can_draw() { return G_display != nullptr && page_win.win != 0 && globals.widgets.top_level != nullptr; }

void reset_rectangle() {
    text_sel_start = point{};
    text_sel_corner = point{};
    text_sel_page = -1;
}

// The event's place in the page window, kept on the page.
bool event_page_point(XEvent *event, point *p) {
    if (!event_point_in_page_window(event, &p->x, &p->y))
        return false;
    clip_point_to_page(&p->x, &p->y);
    return true;
}

void fill(GC gc, const XRectangle &r) {
    XFillRectangle(G_display, page_win.win, gc, r.x, r.y, r.width, r.height);
    window_drawn_over(page_win.win, r.x, r.y, r.width, r.height);
}

// Inverts the difference between the old and the new rectangle, so that
// exactly the new one ends up inverted.
void move_rectangle(const point &to) {
    XRectangle now;
    points_to_xrect(&now, text_sel_start.x, text_sel_start.y, to.x, to.y);
    if (text_sel_corner.set()) {
        XRectangle old;
        points_to_xrect(&old, text_sel_start.x, text_sel_start.y, text_sel_corner.x, text_sel_corner.y);
        Region a = XCreateRegion(), b = XCreateRegion(), both = XCreateRegion();
        XUnionRectWithRegion(&old, a, a);
        XUnionRectWithRegion(&now, b, b);
        // Holds the pixels that lie in just one of the two rectangles. Growing from 10 by 10 to 12
        // by 10 leaves only the new strip of 2 by 10; the shared part stays inverted.
        XXorRegion(a, b, both);
        XSetRegion(G_display, text_sel_gc, both);
        // Both fills are clipped to that region, so the first turns back what is no longer
        // covered, the second inverts what is new, and no pixel is inverted twice.
        fill(text_sel_gc, old);
        fill(text_sel_gc, now);
        // The first fill of the next selection uses this GC without setting a region, so the clip
        // must not stay.
        XSetClipMask(G_display, text_sel_gc, None);
        XDestroyRegion(a);
        XDestroyRegion(b);
        XDestroyRegion(both);
    } else {
        fill(text_sel_gc, now);
    }
}

void report_selection_failure(const char *fmt, long a, long b) {
    if (G_display != nullptr)
        XBell(G_display, 10);
    statusline_print(10, fmt, a, b);
}

} // namespace

void points_to_xrect(XRectangle *rect, int x1, int y1, int x2, int y2) {
    rect->x = static_cast<short>(std::min(x1, x2));
    rect->y = static_cast<short>(std::min(y1, y2));
    // The far edge is left out: from 10 to 30 the width is 20. Equal coordinates give 0.
    rect->width = static_cast<unsigned short>(std::abs(x1 - x2));
    rect->height = static_cast<unsigned short>(std::abs(y1 - y2));
}

void clip_point_to_page(int *x, int *y) {
    int s = current_win.shrinkfactor > 0 ? current_win.shrinkfactor : 1;
    // Rounds up, so that a partly filled last column counts: 1001 at shrink 4 gives 1004 / 4 =
    // 251, not 250. Below, std::max keeps the upper bound from falling under the lower one, which
    // std::clamp does not allow.
    int w = (pageinfo_get_page_width(current_page) + s - 1) / s;
    int h = (pageinfo_get_page_height(current_page) + s - 1) / s;
    *x = std::clamp(*x, 1 - current_win.base_x, std::max(1 - current_win.base_x, w - current_win.base_x + 1));
    *y = std::clamp(*y, 1 - current_win.base_y, std::max(1 - current_win.base_y, h - current_win.base_y + 1));
}

// XMaxRequestSize counts units of four bytes. A maximum of 65535 gives 262140 - 32 = 262108 bytes.
long max_selection_bytes(long max_request_size) { return max_request_size * 4 - 32; }

int text_selection_page() { return text_sel_page; }

bool text_selection_active() { return mouse_motion == text_selection_motion; }

void text_selection_start(XEvent *event) {
    // Must come before the new start is stored, since clearing the earlier rectangle needs its old
    // corners.
    text_change_region(TEXT_SEL_CLEAR, nullptr);
    point p;
    if (!event_page_point(event, &p))
        return;
    text_sel_start = p;
    text_sel_corner = point{};
    // A drag already under way keeps its own procedures.
    if (mouse_idle()) {
        mouse_motion = text_selection_motion;
        mouse_release = text_selection_stop;
    }
}

void text_selection_motion(XEvent *event) { text_change_region(TEXT_SEL_MOVE, event); }

void text_change_region(int mode, XEvent *event) {
    if (!can_draw())
        return;
    make_gcs();
    if (mode == TEXT_SEL_MOVE) {
        pemu_assert(event != nullptr, "event in text_change_region() musn't be NULL for TEXT_SEL_MOVE");
        point p;
        if (!text_sel_start.set() || !event_page_point(event, &p))
            return;
        move_rectangle(p);
        // Stored only after drawing, because move_rectangle needs the previous corner to find the
        // difference.
        text_sel_corner = p;
        text_sel_page = current_page;
        return;
    }
    // Done before the test below, so that the selection is given up even when no rectangle is on
    // this page.
    if (mode == TEXT_SEL_CLEAR)
        unset_selection(globals.widgets.top_level);
    if (text_sel_page != current_page || !text_sel_start.set() || !text_sel_corner.set())
        return;
    XRectangle r;
    points_to_xrect(&r, text_sel_start.x, text_sel_start.y, text_sel_corner.x, text_sel_corner.y);
    if (mode == TEXT_SEL_CLEAR) {
        // Forgotten before the area is exposed, so that a redraw finds no rectangle to put back. r
        // still holds the area.
        reset_rectangle();
        clear_and_expose(page_win, r.x, r.y, r.width, r.height);
        return;
    }
    if (!clip_xrect_to_region(&r))
        return;
    if (mode == TEXT_SEL_ERASE) {
        // XClearArea takes a width or height of zero as reaching to the window's edge, so an empty
        // rectangle would clear far too much.
        if (r.width != 0 && r.height != 0) {
            XClearArea(G_display, page_win.win, r.x, r.y, r.width, r.height, False);
            window_drawn_over(page_win.win, r.x, r.y, r.width, r.height);
        }
    } else {
        fill(text_sel_redraw_gc, r);
    }
}

void text_selection_stop(XEvent *) {
    if (mouse_motion == null_mouse_proc)
        return;
    set_mouse_idle();
    // A click without a drag, or a rectangle with no area, has inverted nothing, so forgetting it
    // is enough.
    if (!text_sel_corner.set() || text_sel_corner.x == text_sel_start.x || text_sel_corner.y == text_sel_start.y) {
        reset_rectangle();
        return;
    }
    XRectangle r;
    points_to_xrect(&r, text_sel_start.x, text_sel_start.y, text_sel_corner.x, text_sel_corner.y);
    selection_text.clear();
    int s = current_win.shrinkfactor > 0 ? current_win.shrinkfactor : 1;
    // Back to unshrunk pixels: at shrink 4, 10 to 30 in the window is 40 to 120 on the page.
    selection_text = get_text_selection(r.x * s, r.y * s, (r.x + r.width) * s, (r.y + r.height) * s);
    if (selection_text.empty())
        return;
    debug_line(DBG_GUI, "Selected `%s'", selection_text.c_str());
    long maximum = max_selection_bytes(XMaxRequestSize(G_display));
    long length = static_cast<long>(selection_text.size());
    if (length > maximum) {
        report_selection_failure("Selection too large (%ld bytes, maximum %ld bytes)", length, maximum);
        return;
    }
    if (!set_selection(selection_text.c_str(), globals.widgets.top_level)) {
        if (G_display != nullptr)
            XBell(G_display, 10);
        statusline_print(10, "Could not set primary selection!");
        // Takes the rectangle away too, so that the page does not show a selection that could not
        // be set.
        text_change_region(TEXT_SEL_CLEAR, nullptr);
    }
}

void install_text_selection_procs() {
    selection_procs.erase = [] { text_change_region(TEXT_SEL_ERASE, nullptr); };
    // The ruler of mode 2 goes back over each drawing in the same place.
    selection_procs.redraw = [] {
        if (resource.mouse_mode == 2)
            redraw_ruler();
        else
            text_change_region(TEXT_SEL_REDRAW, nullptr);
    };
    selection_lost_proc = [] { text_change_region(TEXT_SEL_CLEAR, nullptr); };
}
