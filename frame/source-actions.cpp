// The actions that start source-special searches at the pointer, and what
// the searches need from the window: paging, the page history, scrolling.
#include <X11/Intrinsic.h>

#include "base/globals.h"
#include "base/resources.h"
#include "dvi/dvi-draw.h"
#include "frame/action-notices.h"
#include "frame/action-procs.h"
#include "frame/actions.h"
#include "frame/query-pointer.h"
#include "frame/source-actions.h"
#include "gui/statusline.h"
#include "gui/x_util.h"
#include "services/hypertex.h"
#include "services/source-special.h"

namespace {

// The event's place in the page window, in unshrunk page pixels.
bool event_point(XEvent *event, int *x, int *y) {
    int px = 0, py = 0;
    // Event coordinates are relative to the window that got the event, so they count only if that
    // is the page window. In other cases the pointer's place is queried.
    if (event != nullptr && (event->type == ButtonPress || event->type == ButtonRelease || event->type == KeyPress ||
                             event->type == KeyRelease || event->type == MotionNotify) &&
        event->xany.window == page_win.win) {
        if (event->type == ButtonPress || event->type == ButtonRelease) {
            px = event->xbutton.x;
            py = event->xbutton.y;
        } else if (event->type == MotionNotify) {
            px = event->xmotion.x;
            py = event->xmotion.y;
        } else {
            px = event->xkey.x;
            py = event->xkey.y;
        }
    } else if (!query_pointer(&px, &py)) {
        return false;
    }
    // At shrink 4 a click at 50 becomes 200.
    int s = page_win.shrinkfactor > 0 ? page_win.shrinkfactor : 1;
    *x = px * s;
    *y = py * s;
    return true;
}

// With keep_flag set no home procedure is passed, so the jump does not ask for the home position.
void goto_found_page(int page) { goto_page(page, resource.keep_flag ? nullptr : scroll_home, false); }

int pending_right = 0, pending_left = 0, pending_bottom = 0, pending_top = 0;
// A flag of its own, because none of the values of the four edges stands for no target.
bool box_pending = false;

void show_box_after_drawing(int right, int left, int bottom, int top) {
    pending_right = right;
    pending_left = left;
    pending_bottom = bottom;
    pending_top = top;
    box_pending = true;
    // The box can lie on a page not drawn yet, so scrolling is put off. A scroll action clears
    // this flag again.
    target_scroll_pending = true;
}

void bell_for_search() { XBell(XtDisplay(globals.widgets.top_level), 0); }

} // namespace

void scroll_to_search_target() {
    if (!box_pending)
        return;
    // Cleared first, so that one request scrolls once.
    box_pending = false;
    scroll_page_if_needed(pending_right, pending_left, pending_bottom, pending_top);
}

void install_source_special_procs() {
    // The searches reach the window through these pointers, so they must be set before a search
    // uses them.
    src_procs.goto_page = goto_found_page;
    src_procs.page_visited = page_history_visit;
    src_procs.show_box = show_box_after_drawing;
    src_procs.bell = bell_for_search;
    src_procs.show_anchor_marker = htex_show_anchor_marker;
    draw_page_overlay = draw_fwd_boxes;
}

void Act_source_special(Widget, XEvent *event, String *, Cardinal *) {
    if (block_this_mouse_event())
        return;
    int x = 0, y = 0;
    if (!event_point(event, &x, &y))
        return;
    // Only stores the point and raises EV_SRC, whereas Act_source_what_special starts its search
    // at once.
    src_click_point.x = x;
    src_click_point.y = y;
    globals.ev.flags |= EV_SRC;
}

void Act_show_source_specials(Widget, XEvent *, String *params, Cardinal *num_params) {
    if (block_this_mouse_event())
        return;
    int n = -1;
    // Without a count n becomes -1 again, whatever the call left in it, so only an argument of 1
    // turns on src_show_all.
    bool counted = get_int_param(params, num_params, &n);
    if (!counted)
        n = -1;
    // A request still waiting keeps its click point and its setting. Otherwise -1 takes the place
    // of a clicked point.
    if (!(globals.ev.flags & EV_SRC)) {
        src_click_point.x = -1;
        src_show_all = n == 1;
        globals.ev.flags |= EV_SRC;
    }
    if (counted)
        statusline_erase();
}

void Act_source_what_special(Widget, XEvent *event, String *, Cardinal *) {
    if (block_this_mouse_event())
        return;
    int x = 0, y = 0;
    if (event_point(event, &x, &y))
        source_reverse_search(x, y, false);
}
