// The ruler of mouse mode 2: a horizontal and a vertical line across the
// page through an origin set with button 1, and the pointer's distance from
// it.
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/globals.h"
#include "base/resources.h"
#include "dvi/draw-target.h"
#include "dvi/page-index.h"
#include "frame/action-procs.h"
#include "frame/actions.h"
#include "frame/magnifier-units.h"
#include "frame/magnifier.h"
#include "frame/mouse-actions.h"
#include "gui/statusline.h"

namespace {

// Keeps one origin in page window pixels and draws a one-pixel line through it each way, straight
// over the page. A move erases at the stored origin, draws at the new point and only then stores
// it, since the erase has no other record of where the old lines are. Redrawing and measuring read
// the same origin without changing it.
int ruler_x = 0, ruler_y = 0;

int page_shrink() { return page_win.shrinkfactor > 0 ? page_win.shrinkfactor : 1; }

// A page is shown to draw the lines on.
bool page_shown() {
    return G_display != nullptr && page_win.win != 0 && current_page >= 0 && current_page < total_pages;
}

// The event's point in the page window, negative values made 0.
bool ruler_point(const XEvent *event, int *x, int *y) {
    if (!event_point_in_page_window(event, x, y))
        return false;
    *x = std::max(*x, 0);
    *y = std::max(*y, 0);
    return true;
}

// The two lines through (x, y), across the page and its frame.
struct ruler_lines {
    int page_w, page_h;
    // The lines cover pixels 0 to page_w + 1, so with page_w 638 an x of 639 is shown and 640 is
    // not.
    bool shown(int x, int y) const { return x <= page_w + 1 && y <= page_h + 1; }
};

ruler_lines page_lines() {
    int s = page_shrink();
    // Rounds up so that a partly filled last pixel counts: 2550 at shrink 4 gives 638, not 637.
    return {(pageinfo_get_page_width(current_page) + s - 1) / s, (pageinfo_get_page_height(current_page) + s - 1) / s};
}

void draw_ruler(int x, int y) {
    if (!page_shown() || globals.gc.high == nullptr)
        return;
    ruler_lines r = page_lines();
    if (!r.shown(x, y))
        return;
    unsigned w = static_cast<unsigned>(r.page_w + 2), h = static_cast<unsigned>(r.page_h + 2);
    XFillRectangle(G_display, page_win.win, globals.gc.high, 0, y, w, 1);
    XFillRectangle(G_display, page_win.win, globals.gc.high, x, 0, 1, h);
    window_drawn_over(page_win.win, 0, y, w, 1);
    window_drawn_over(page_win.win, x, 0, 1, h);
}

void show_ruler(XEvent *event) {
    int x = 0, y = 0;
    if (!ruler_point(event, &x, &y)) {
        // Without a point, a null event resets the origin and draws nothing; other events leave it
        // alone.
        if (event == nullptr)
            ruler_x = ruler_y = 0;
        return;
    }
    erase_ruler();
    draw_ruler(x, y);
    // Stored even when the point lies beyond the page and no lines were drawn.
    ruler_x = x;
    ruler_y = y;
}

void ruler_mode_off_callback(XEvent *) { set_mouse_idle(); }

} // namespace

void ruler_mode_on(XEvent *event) {
    // If the mouse is already busy, its handlers stay, but the ruler still moves.
    if (mouse_idle()) {
        mouse_motion = show_ruler;
        mouse_release = ruler_mode_off_callback;
    }
    show_ruler(event);
}

void erase_ruler() {
    if (!page_shown())
        return;
    ruler_lines r = page_lines();
    clear_and_expose(page_win, 0, ruler_y, static_cast<unsigned>(r.page_w + 2), 1);
    clear_and_expose(page_win, ruler_x, 0, 1, static_cast<unsigned>(r.page_h + 2));
}

void redraw_ruler() { draw_ruler(ruler_x, ruler_y); }

void ruler_snap_origin(XEvent *event) {
    erase_ruler();
    ruler_x = ruler_y = 0;
    draw_ruler(0, 0);
    // Must precede the distance call, which passes on whether the mouse is busy.
    set_mouse_idle();
    show_ruler_distance(event, false);
}

void show_ruler_distance(XEvent *event, bool to_terminal) {
    int x = 0, y = 0;
    if (!ruler_point(event, &x, &y))
        return;
    std::string text = ruler_distance_text(!mouse_idle(), ruler_x, ruler_y, x, y, current_measure_unit(),
                                           resource.pixels_per_inch, page_shrink());
    if (to_terminal) {
        std::printf("%s: Info: %s\n", globals.program_name.c_str(), text.c_str());
        std::fflush(stdout);
    } else {
        statusline_print(0, "%s", text.c_str());
    }
}
