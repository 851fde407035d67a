// The drawing area inside its scrolled window: moving the view through the
// scroll bars, the home positions, size changes, and the actions that scroll.
#include "frame/actions.h"

#include <Xm/ScrollBar.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cmath>

#include "base/messages.h"
#include "base/resources.h"
#include "base/string-utils.h"
#include "dvi/page-index.h"
#include "frame/action-notices.h"
#include "frame/action-procs.h"
#include "frame/events.h"
#include "gui/statusline.h"
#include "gui/x_util.h"

namespace {

// Moves the drawing area inside its clip window by setting scroll bar values, for the scroll,
// home, centring and page-turning actions and after size changes. An action first asks
// block_this_mouse_event, then works out a target from the page and window sizes; the value
// set_scrollbar_value returns goes into saved_x_scroll or saved_y_scroll. With keep_flag set,
// handle_pending_resize puts those saved values back once the window has its new size. The current
// position is read from the drawing widget itself, not from the saved values.
enum class axis { horizontal, vertical };

bool drawing_area_exists() { return globals.widgets.draw_widget != nullptr; }

Widget bar_of(axis a) { return a == axis::horizontal ? globals.widgets.x_bar : globals.widgets.y_bar; }

int visible_size(axis a) { return a == axis::horizontal ? page_win.width : page_win.height; }

// How far the view can move: page size less the visible size.
int scroll_range(axis a) {
    // Negative when the page is smaller than the window: a page 600 wide in a window 800 wide
    // gives -200, and the callers pass that on unchanged.
    return a == axis::horizontal ? globals.page.w - page_win.width : globals.page.h - page_win.height;
}

// The drawing area sits at minus the scroll values inside the clip window.
int scroll_value(axis a) {
    // XtVaGetValues writes these resources as Position, so the variables must have that type and
    // not int. A widget at x = -120 means a scroll value of 120. Callers check drawing_area_exists
    // first.
    Position x = 0, y = 0;
    XtVaGetValues(globals.widgets.draw_widget, XmNx, &x, XmNy, &y, nullptr);
    return a == axis::horizontal ? -x : -y;
}

void save_scroll_position(axis a, int value) {
    if (a == axis::horizontal)
        saved_x_scroll = value;
    else
        saved_y_scroll = value;
}

// Takes a long long so that position plus step cannot overflow before clamp_to_int narrows it. The
// value saved is the one set_scrollbar_value returns, not the one asked for.
int scroll_to(axis a, long long value) {
    int v = set_scrollbar_value(bar_of(a), clamp_to_int(value), scroll_range(a));
    save_scroll_position(a, v);
    return v;
}

void scroll_by(axis a, long long step) { scroll_to(a, static_cast<long long>(scroll_value(a)) + step); }

// Two thirds of the visible size, or the given fraction of it, truncated
// toward zero.
long long scroll_step(const char *fraction, int size) {
    // In a window 800 high this gives 1600 / 3 = 533 pixels.
    if (fraction == nullptr)
        return (2LL * size) / 3;
    // The fraction 0.3 of a window 801 high is 240.3 and becomes 240. A negative fraction turns
    // the action's direction round.
    double step = std::trunc(my_atof(fraction) * size);
    // NaN compares false with both bounds, so the clamp below would let it through to a cast that
    // has no defined result. It counts as no movement.
    if (std::isnan(step))
        return 0;
    // Casting a double outside the range of long long is undefined, so the step is capped first;
    // an infinite step ends at the cap too. The sum with the position then still fits in 64 bits.
    return static_cast<long long>(std::clamp(step, -1e15, 1e15));
}

void scroll_action(const char *action_text, axis a, int direction, String *params, Cardinal *num_params) {
    if (block_this_mouse_event())
        return;
    // Scrolling by hand withdraws the request that show_box_after_drawing leaves behind, so that a
    // search target does not override the user's own move.
    target_scroll_pending = false;
    warn_too_many_params(action_text, params, num_params, 1);
    if (!drawing_area_exists())
        return;
    scroll_by(a, direction * scroll_step(first_param(params, num_params), visible_size(a)));
}

void scroll_to_home(bool no_unmap, bool bottom) {
    if (!drawing_area_exists())
        return;
    Widget draw = globals.widgets.draw_widget;
    // While the widget is unmapped the two separate scroll bar moves stay invisible, and the page
    // appears once, at its final place. An unrealized widget has no window to unmap and is only
    // moved.
    bool remap = !no_unmap && XtIsRealized(draw);
    if (remap)
        XtUnmapWidget(draw);
    // A shrink factor of zero would divide by zero below, so it counts as 1.
    int shrink = page_win.shrinkfactor > 0 ? page_win.shrinkfactor : 1;
    int range_x = scroll_range(axis::horizontal);
    int range_y = scroll_range(axis::vertical);
    // The home position is the margin in shrunk pixels, but at most half the range. A margin of
    // 300 at shrink 3 is 100; with a range of 150 the view starts at 75 instead, which centres the
    // page.
    int x = set_scrollbar_value(globals.widgets.x_bar, std::min(range_x / 2, resource.sidemargin_int / shrink),
                                range_x);
    // For the bottom the whole range is asked for, which brings the page's lower edge to the
    // window's. A backward page turn in scroll_or_turn_page starts there.
    int y = set_scrollbar_value(globals.widgets.y_bar,
                                bottom ? range_y : std::min(range_y / 2, resource.topmargin_int / shrink), range_y);
    if (remap) {
        XtMapWidget(draw);
        // Waits until the server has carried out the moves and the mapping. False keeps the events
        // that arrive meanwhile in the queue for the event loop.
        XSync(G_display, False);
    }
    saved_x_scroll = x;
    saved_y_scroll = y;
}

int half(int size) { return static_cast<int>(static_cast<unsigned>(size) / 2); }

// up-or-previous (direction -1) and down-or-next (1): scroll as up and down
// do while the view has room that way, else turn the page.
void scroll_or_turn_page(const char *action_text, int direction, String *params, Cardinal *num_params) {
    if (block_this_mouse_event())
        return;
    warn_too_many_params(action_text, params, num_params, 1);
    target_scroll_pending = false;
    if (!drawing_area_exists())
        return;
    int value = scroll_value(axis::vertical);
    // A page no taller than the window has a range of zero or less, so position 0 counts as the
    // end in both directions and the page turns at once.
    bool at_end = direction < 0 ? value <= 0 : value >= scroll_range(axis::vertical);
    if (!at_end) {
        const char *fraction = first_param(params, num_params);
        scroll_by(axis::vertical, direction * scroll_step(fraction, visible_size(axis::vertical)));
        return;
    }
    saved_y_scroll = value;
    // Pages count from 0: on the last of 10 pages, number 9, going down gives 10, which fails the
    // test below and rings the bell.
    int next = current_page + direction;
    if (next >= 0 && next < total_pages) {
        // The previous page is shown from its bottom, the next from its home
        // position, whatever keepPosition says.
        goto_page(next, direction < 0 ? scroll_home_bottom : scroll_home, false);
        search_page_changed();
    } else {
        ring_bell();
        statusline_print(5, "%s", direction < 0 ? "At top of first page" : "At bottom of last page");
    }
}

} // namespace

// Root coordinates do not depend on which window the event was reported to. For other event types
// the result is false and x and y stay untouched.
bool event_root_point(const XEvent *event, int *x, int *y) {
    if (event == nullptr)
        return false;
    switch (event->type) {
    case KeyPress:
    case KeyRelease:
        *x = event->xkey.x_root, *y = event->xkey.y_root;
        return true;
    case ButtonPress:
    case ButtonRelease:
        *x = event->xbutton.x_root, *y = event->xbutton.y_root;
        return true;
    case MotionNotify:
        *x = event->xmotion.x_root, *y = event->xmotion.y_root;
        return true;
    default:
        return false;
    }
}

bool event_point_in_page_window(const XEvent *event, int *x, int *y) {
    int root_x = 0, root_y = 0;
    // event_root_point also filters the event type. Past this test the event is a key, button or
    // motion event, which the reads below rely on.
    if (G_display == nullptr || page_win.win == 0 || !event_root_point(event, &root_x, &root_y))
        return false;
    // Pointer motion comes here often: no round trip when it needs none.
    if (event->xany.window == page_win.win) {
        if (event->type == MotionNotify)
            *x = event->xmotion.x, *y = event->xmotion.y;
        else if (event->type == ButtonPress || event->type == ButtonRelease)
            *x = event->xbutton.x, *y = event->xbutton.y;
        else
            *x = event->xkey.x, *y = event->xkey.y;
        return true;
    }
    // Every event of these kinds carries its root window at the same place.
    Window child;
    // The event came to another window, so its own coordinates are relative to the wrong origin
    // and the server converts the root ones. It returns 0 when the windows are on different
    // screens, and then there is no point to report.
    return XTranslateCoordinates(G_display, event->xkey.root, page_win.win, root_x, root_y, x, y, &child) != 0;
}

void scroll_home(bool no_unmap) { scroll_to_home(no_unmap, false); }

void scroll_home_bottom(bool no_unmap) { scroll_to_home(no_unmap, true); }

// Only notes the change; handle_pending_resize does the work, so one call can serve several size
// changes in a row.
void set_resize_pending(Widget, XtPointer, XEvent *, Boolean *) { resize_pending = true; }

void handle_pending_resize() {
    if (globals.widgets.clip_widget != nullptr) {
        Dimension width = 0, height = 0;
        XtVaGetValues(globals.widgets.clip_widget, XmNwidth, &width, XmNheight, &height, nullptr);
        // A width of zero means the window has not been measured yet. Only then is a new page
        // asked for here.
        bool first_time = page_win.width == 0;
        page_win.width = width;
        page_win.height = height;
        if (first_time)
            globals.ev.flags |= EV_NEWPAGE;
        // The new sizes have to be stored before this, since scroll_range computes from them. A
        // saved position of zero is not set again.
        if (resource.keep_flag) {
            if (globals.widgets.x_bar != nullptr && saved_x_scroll > 0)
                set_scrollbar_value(globals.widgets.x_bar, saved_x_scroll, scroll_range(axis::horizontal));
            if (globals.widgets.y_bar != nullptr && saved_y_scroll > 0)
                set_scrollbar_value(globals.widgets.y_bar, saved_y_scroll, scroll_range(axis::vertical));
        }
    }
    resize_pending = false;
}

void set_draw_widget_size() {
    if (globals.dvi_file.bak_fp != nullptr && drawing_area_exists()) {
        XtVaSetValues(globals.widgets.draw_widget, XmNwidth, static_cast<Dimension>(globals.page.w), XmNheight,
                      static_cast<Dimension>(globals.page.h), nullptr);
        debug_line(DBG_GUI, "globals.widgets.draw_widget: w %d, h %d", globals.page.w, globals.page.h);
    }
    // Runs without an open document too, so that the clip window's size is taken over and the
    // pending flag cleared. The widget gets its size first, so that saved positions are restored
    // on a widget as large as the page.
    handle_pending_resize();
}

void Act_left(Widget, XEvent *, String *params, Cardinal *num_params) {
    scroll_action("left()", axis::horizontal, -1, params, num_params);
}

void Act_right(Widget, XEvent *, String *params, Cardinal *num_params) {
    scroll_action("right()", axis::horizontal, 1, params, num_params);
}

void Act_up(Widget, XEvent *, String *params, Cardinal *num_params) {
    scroll_action("up()", axis::vertical, -1, params, num_params);
}

void Act_down(Widget, XEvent *, String *params, Cardinal *num_params) {
    scroll_action("down()", axis::vertical, 1, params, num_params);
}

void Act_home(Widget, XEvent *, String *, Cardinal *) {
    if (block_this_mouse_event())
        return;
    scroll_home(true);
}

void Act_home_or_top(Widget w, XEvent *event, String *, Cardinal *) {
    if (block_this_mouse_event())
        return;
    if (!resource.keep_flag) {
        scroll_home(true);
        return;
    }
    // To the top; the horizontal position is kept.
    String ten[] = {const_cast<String>("10")};
    Cardinal one = 1;
    Act_up(w, event, ten, &one);
}

void Act_end_or_bottom(Widget w, XEvent *event, String *, Cardinal *) {
    if (block_this_mouse_event())
        return;
    // As a fraction, 10 asks for ten times the visible size: 8000 pixels in a window 800 high.
    String ten[] = {const_cast<String>("10")};
    Cardinal one = 1;
    Act_down(w, event, ten, &one);
    // With keep_flag set only the vertical position changes; otherwise the view goes to the right
    // as well.
    if (!resource.keep_flag)
        Act_right(w, event, ten, &one);
}

void Act_center(Widget, XEvent *event, String *, Cardinal *) {
    if (block_this_mouse_event())
        return;
    int x = 0, y = 0;
    if (!drawing_area_exists() || !event_point_in_page_window(event, &x, &y))
        return;
    // Where the page is before it moves decides how far the pointer follows.
    int old_x = scroll_value(axis::horizontal);
    int old_y = scroll_value(axis::vertical);
    // Taking half the visible size from the clicked point puts that point in the middle: x = 700
    // in a window 800 wide asks for a scroll value of 300.
    int new_x = set_scrollbar_value(globals.widgets.x_bar, x - half(page_win.width), scroll_range(axis::horizontal));
    int new_y = set_scrollbar_value(globals.widgets.y_bar, y - half(page_win.height), scroll_range(axis::vertical));
    // Without a destination window the pointer moves relative to where it is. If the view goes
    // from 100 to 300, the page shifts 200 to the left and the pointer moves by 100 - 300 = -200,
    // staying on the same spot of the page. Using the returned values keeps this right when the
    // bar moved less than asked.
    XWarpPointer(G_display, None, None, 0, 0, 0, 0, old_x - new_x, old_y - new_y);
    saved_x_scroll = new_x;
    saved_y_scroll = new_y;
}

void Act_up_or_previous(Widget, XEvent *, String *params, Cardinal *num_params) {
    scroll_or_turn_page("up-or-previous()", -1, params, num_params);
}

void Act_down_or_next(Widget, XEvent *, String *params, Cardinal *num_params) {
    scroll_or_turn_page("down-or-next()", 1, params, num_params);
}
