// The actions that follow links and walk the link history, and the link
// display of pointer motion.
#include <X11/Intrinsic.h>

#include "base/globals.h"
#include "base/resources.h"
#include "frame/action-procs.h"
#include "frame/actions.h"
#include "frame/query-pointer.h"
#include "services/hypertex.h"

namespace {

// The last pointer position for which the link under the pointer was shown.
struct {
    int x = -1, y = -1;
} last_motion_point;

void follow_link_at(XEvent *event, bool new_window) {
    if (resource.mouse_mode == 2)
        return;
    int x = 0, y = 0;
    if (!event_point_in_page_window(event, &x, &y))
        return;
    // Once the link is followed, the magnifier of the same binding stays
    // down.
    if (htex_follow_link(x, y, new_window))
        set_block_mouse_event();
}

} // namespace

void show_link_under_pointer() {
    if (resource.mouse_mode == 2 || magnifier_win.win != 0)
        return;
    int x = 0, y = 0;
    if (!query_pointer(&x, &y))
        return;
    if (x == last_motion_point.x && y == last_motion_point.y)
        return;
    htex_show_link_target(x, y);
    last_motion_point = {x, y};
}

void Act_do_href(Widget, XEvent *event, String *, Cardinal *) { follow_link_at(event, false); }
void Act_do_href_newwindow(Widget, XEvent *event, String *, Cardinal *) { follow_link_at(event, true); }

void Act_htex_back(Widget, XEvent *, String *, Cardinal *) {
    if (block_this_mouse_event())
        return;
    htex_history_back();
}

void Act_htex_forward(Widget, XEvent *, String *, Cardinal *) {
    if (block_this_mouse_event())
        return;
    htex_history_forward();
}

void Act_htex_anchorinfo(Widget, XEvent *event, String *, Cardinal *) {
    if (block_this_mouse_event())
        return;
    int x = 0, y = 0;
    if (event_point_in_page_window(event, &x, &y))
        htex_show_link_target(x, y);
}
