// The mouse on the page: the mode of button 1 (magnifier, text selection,
// ruler), dragging the view, the wheel, pointer motion and button release.
#include "frame/mouse-actions.h"

#include <Xm/Xm.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/globals.h"
#include "base/messages.h"
#include "base/resources.h"
#include "base/string-utils.h"
#include "dvi/dvi-init.h"
#include "frame/action-notices.h"
#include "frame/action-procs.h"
#include "frame/actions.h"
#include "frame/events.h"
#include "gui/statusline.h"
#include "gui/x_util.h"
#include "services/preferences.h"

// Both start as a procedure, not as null, because Act_motion and Act_release call them without a
// test.
void (*mouse_motion)(XEvent *) = null_mouse_proc;
void (*mouse_release)(XEvent *) = null_mouse_proc;
int wheel_button = -1;

namespace {

// The order counts: Act_switch_mode steps through the values by adding 1 and stores the number as
// a preference.
enum { MODE_MAGNIFIER = 0, MODE_TEXT = 1, MODE_RULER = 2 };

// The pointer's last position during a drag, in root coordinates: the page moves under the
// pointer, so positions relative to it would shift along.
struct {
    int x = 0, y = 0;
} drag_start;

const unsigned DRAG_BITS = CURSOR_DRAG_V | CURSOR_DRAG_H | CURSOR_DRAG_A;

void flush() {
    if (G_display != nullptr)
        XFlush(G_display);
}

// Does nothing until both the display and the page window exist.
void define_page_cursor(Cursor c) {
    if (G_display != nullptr && page_win.win != 0)
        XDefineCursor(G_display, page_win.win, c);
}

// A <Btn1Down> binding without the magnifier leaves button 1 deaf to the
// mode: say so instead of switching.
bool refuse_mode_switch() {
    const char *binding = find_btn1_binding();
    if (binding == nullptr)
        return false;
    ring_bell();
    statusline_print(10, "Cannot switch modes: Action list for Btn1Down (%s) does not contain magnifier() action.",
                     binding);
    return true;
}

void mode_changed() { update_menu_state(&resource.mouse_mode, Act_switch_mode, check_int); }

// The cursor is set directly here, so the ruler's cursor does not depend on EV_CURSOR being raised
// by the caller.
void enter_ruler(XEvent *event, const char *message) {
    define_page_cursor(globals.cursor.rule);
    statusline_print(5, "%s", message);
    ruler_mode_on(event);
    show_ruler_distance(event, false);
}

// Takes the old mode's drawing off the page. It must run before the new mode is entered: choosing
// the ruler while it is already on would otherwise erase the one just drawn. The magnifier mode
// leaves nothing to undo.
void leave_mode(int mode) {
    if (mode == MODE_TEXT) {
        text_change_region(TEXT_SEL_CLEAR, nullptr);
        set_mouse_idle();
    } else if (mode == MODE_RULER) {
        erase_ruler();
        set_mouse_idle();
    }
}

Widget bar(bool horizontal) { return horizontal ? globals.widgets.x_bar : globals.widgets.y_bar; }

} // namespace

// Testing the release procedure is enough as long as motion and release are set together, as
// set_mouse_idle and Act_drag do.
bool mouse_idle() { return mouse_release == null_mouse_proc; }

void set_mouse_idle() {
    mouse_motion = null_mouse_proc;
    mouse_release = null_mouse_proc;
}

// Null means that the mode may be switched. That answer is remembered, and later calls skip the
// search. For a table line "<Btn1Down>: goto-page(1)" the result is "goto-page(1)", held in a
// static string that the next call may overwrite.
const char *find_btn1_binding() {
    static bool known = false;
    static std::string binding;
    if (known)
        return nullptr;
    const char *table = resource.main_translations;
    const char *p = table != nullptr ? std::strstr(table, "<Btn1Down>") : nullptr;
    p = p != nullptr ? std::strchr(p, ':') : nullptr;
    if (p == nullptr) {
        known = true;
        return nullptr;
    }
    ++p;
    while (*p == ' ' || *p == '\t')
        ++p;
    // The binding ends with its line, or with the table when it is the last one.
    const char *end = std::strchr(p, '\n');
    binding.assign(p, end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p));
    if (binding.find("magnifier(") != std::string::npos) {
        known = true;
        return nullptr;
    }
    // Not remembered: the table may still change.
    return binding.c_str();
}

// A number from 0 to 2 selects that mode; without one the mode moves on by one. A number out of
// range is reported and then treated like a missing one: 7 in text mode leads to the ruler.
void Act_switch_mode(Widget, XEvent *event, String *params, Cardinal *num_params) {
    if (block_this_mouse_event() || refuse_mode_switch())
        return;
    int old_mode = resource.mouse_mode;
    int n = 0;
    bool counted = get_int_param(params, num_params, &n);
    if (counted && n >= MODE_MAGNIFIER && n <= MODE_RULER) {
        resource.mouse_mode = n;
    } else {
        if (counted)
            statusline_print(5, "Argument for Act_switch_mode outside of range from %d to %d", MODE_MAGNIFIER,
                             MODE_RULER);
        resource.mouse_mode = old_mode + 1;
    }
    // Wraps the step around: from the ruler, 2 + 1 = 3 becomes 0, the magnifier.
    if (resource.mouse_mode > MODE_RULER || resource.mouse_mode < MODE_MAGNIFIER)
        resource.mouse_mode = MODE_MAGNIFIER;
    leave_mode(old_mode);
    switch (resource.mouse_mode) {
    case MODE_RULER:
        enter_ruler(event, "Ruler mode; click Mouse-1 to set ruler");
        break;
    case MODE_TEXT:
        statusline_print(5, "Text selection mode; click and drag Mouse-1 to select a region");
        break;
    default:
        statusline_print(5, "Magnifier mode; click Mouse-1 to magnify text");
        // Needed when the old mode was the magnifier too, since leave_mode then resets nothing and
        // a drag could still be active.
        set_mouse_idle();
        break;
    }
    globals.ev.flags |= EV_CURSOR;
    flush();
    mode_changed();
    // Of the mode actions only this one stores the choice; Act_ruler_mode and Act_text_mode change
    // it without doing so.
    store_preference(nullptr, "mouseMode", "%d", resource.mouse_mode);
}

void Act_ruler_mode(Widget, XEvent *event, String *, Cardinal *) {
    if (block_this_mouse_event() || refuse_mode_switch())
        return;
    // From text mode, as from the magnifier, this turns the ruler on; only a second call goes to
    // the magnifier.
    resource.mouse_mode = resource.mouse_mode == MODE_RULER ? MODE_MAGNIFIER : MODE_RULER;
    if (resource.mouse_mode == MODE_RULER) {
        enter_ruler(event, "Ruler mode on; use Mouse-1 to set/drag ruler");
    } else {
        // The pointer may be resting on a link, which has its own cursor.
        define_page_cursor((globals.cursor_flags & CURSOR_LINK) ? globals.cursor.link : globals.cursor.ready);
        statusline_print(5, "Ruler mode off");
        erase_ruler();
        set_mouse_idle();
    }
    mode_changed();
}

void Act_text_mode(Widget, XEvent *, String *, Cardinal *) {
    if (block_this_mouse_event() || refuse_mode_switch())
        return;
    resource.mouse_mode = resource.mouse_mode == MODE_TEXT ? MODE_RULER : MODE_TEXT;
    if (resource.mouse_mode == MODE_TEXT) {
        // Another mouse action in progress keeps its cursor until it ends.
        if (!mouse_idle() && mouse_release != text_selection_stop)
            return;
        globals.ev.flags |= EV_CURSOR;
        flush();
    } else {
        set_mouse_idle();
        globals.ev.flags |= EV_CURSOR;
        text_change_region(TEXT_SEL_CLEAR, nullptr);
        flush();
    }
    mode_changed();
}

void Act_ruler_snap_origin(Widget, XEvent *, String *, Cardinal *) {
    if (block_this_mouse_event())
        return;
    if (resource.mouse_mode == MODE_RULER)
        refuse_unavailable("The ruler");
}

// Button 1 in text mode starts a selection; the magnifier itself and the
// ruler are not part of the program yet.
void Act_magnifier(Widget, XEvent *event, String *, Cardinal *) {
    if (block_this_mouse_event() || dvi_file_changed())
        return;
    // The action can also come from a key or a menu, so the event may be null or of another type,
    // and its button field is read only after the type is known.
    bool button1 = event != nullptr && event->type == ButtonPress && event->xbutton.button == 1;
    if (resource.mouse_mode == MODE_TEXT && button1) {
        text_selection_start(event);
        // The press also counts as the first motion, so the selection does not wait for the
        // pointer to move.
        text_selection_motion(event);
        return;
    }
    refuse_unavailable(resource.mouse_mode == MODE_RULER && button1 ? "The ruler" : "The magnifier");
}

// ---------------------------------------------------------------- dragging

void drag_motion(XEvent *event) {
    int root_x = 0, root_y = 0;
    if (globals.widgets.draw_widget == nullptr || !event_root_point(event, &root_x, &root_y))
        return;
    Position x = 0, y = 0;
    XtVaGetValues(globals.widgets.draw_widget, XmNx, &x, XmNy, &y, nullptr);
    unsigned f = globals.cursor_flags;
    if (f & (CURSOR_DRAG_H | CURSOR_DRAG_A)) {
        set_scrollbar_value(bar(true), drag_start.x - root_x - x, globals.page.w - page_win.width);
        // Moves the start along, so that the next event adds only its own distance.
        drag_start.x = root_x;
    }
    if (f & (CURSOR_DRAG_V | CURSOR_DRAG_A)) {
        set_scrollbar_value(bar(false), drag_start.y - root_y - y, globals.page.h - page_win.height);
        drag_start.y = root_y;
    }
    // Read again, because the bars have limits: what is saved is where the page ended up, not
    // where the pointer asked for.
    XtVaGetValues(globals.widgets.draw_widget, XmNx, &x, XmNy, &y, nullptr);
    saved_x_scroll = -x;
    saved_y_scroll = -y;
}

void drag_release(XEvent *event) {
    // Covers the way from the last motion event to the release. It must come before the drag bits
    // are cleared, since they tell drag_motion which axes to move.
    drag_motion(event);
    set_mouse_idle();
    globals.cursor_flags &= ~DRAG_BITS;
    globals.ev.flags |= EV_CURSOR;
    flush();
}

void Act_drag(Widget, XEvent *event, String *params, Cardinal *num_params) {
    if (block_this_mouse_event())
        return;
    bool idle = mouse_idle();
    // A press during another mouse action is ignored, but one during a drag joins it: drag(|)
    // followed by drag(-) moves the page both ways.
    if (!idle && mouse_release != drag_release)
        return;
    if (resource.mouse_mode == MODE_TEXT && text_selection_page() != -1) {
        ring_bell();
        statusline_print(5, "Dragging page not possible while selection is active");
        return;
    }
    if (param_count(num_params) != 1) {
        pemu_warning("drag() requires 1 argument (got %d)", static_cast<int>(param_count(num_params)));
        return;
    }
    switch (params[0][0]) {
    case '|':
        globals.cursor_flags |= CURSOR_DRAG_V;
        break;
    case '-':
        globals.cursor_flags |= CURSOR_DRAG_H;
        break;
    case '+':
        globals.cursor_flags |= CURSOR_DRAG_A;
        break;
    default:
        pemu_warning("drag(): Valid arguments are `+', `|' or `-'");
    }
    globals.ev.flags |= EV_CURSOR;
    if (idle) {
        int x = 0, y = 0;
        // A drag needs the pointer: from a menu it has none to follow.
        if (event_root_point(event, &x, &y)) {
            mouse_motion = drag_motion;
            mouse_release = drag_release;
            drag_start.x = x;
            drag_start.y = y;
        } else {
            // Takes back the bit set above; otherwise the drag cursor would stay with no release
            // to end it.
            globals.cursor_flags &= ~DRAG_BITS;
        }
    } else {
        drag_motion(event);
    }
    flush();
}

// ---------------------------------------------------------------- wheel, motion, release

void Act_wheel(Widget, XEvent *event, String *params, Cardinal *num_params) {
    if (block_this_mouse_event())
        return;
    if (param_count(num_params) != 1) {
        pemu_warning("wheel() requires 1 argument (got %d)", static_cast<int>(param_count(num_params)));
        return;
    }
    const char *p = params[0];
    long long distance;
    // A decimal point makes the number a multiple of the wheel unit, otherwise it is in pixels.
    // With a unit of 80, "0.33" gives 26.4, cut to 26, and "-0.33" gives -26.
    if (std::strchr(p, '.') != nullptr) {
        double d = std::trunc(my_atof(p) * resource.wheel_unit);
        // Converting NaN or a huge double to an integer is undefined, hence the zero and the
        // limits, which also leave room for adding the bar's value.
        distance = std::isnan(d) ? 0 : static_cast<long long>(std::clamp(d, -1e15, 1e15));
    } else {
        distance = std::strtoll(p, nullptr, 10);
    }
    if (globals.widgets.y_bar != nullptr) {
        int value = 0;
        XtVaGetValues(globals.widgets.y_bar, XmNvalue, &value, nullptr);
        // The sum is wider than int and is narrowed with limits; the saved position is the value
        // that set_scrollbar_value returns.
        saved_y_scroll = set_scrollbar_value(globals.widgets.y_bar, clamp_to_int(value + distance),
                                             globals.page.h - page_win.height);
    }
    // Remembered so that Act_release drops this button's release, which would otherwise end a drag
    // or selection held by another button. A wheel action from a key leaves it alone.
    if (event != nullptr && (event->type == ButtonPress || event->type == ButtonRelease))
        wheel_button = static_cast<int>(event->xbutton.button);
}

void Act_motion(Widget, XEvent *event, String *, Cardinal *) {
    if (block_this_mouse_event())
        return;
    if (resource.mouse_mode == MODE_RULER)
        show_ruler_distance(event, false);
    show_link_under_pointer();
    // Runs in every mode; when idle it reaches null_mouse_proc.
    mouse_motion(event);
}

void Act_release(Widget, XEvent *event, String *, Cardinal *) {
    if (block_this_mouse_event())
        return;
    if (event != nullptr && (event->type == ButtonPress || event->type == ButtonRelease) &&
        static_cast<int>(event->xbutton.button) == wheel_button) {
        // Forgotten after one release, so a later one of the same button counts again unless the
        // wheel action has run in between.
        wheel_button = -1;
        return;
    }
    mouse_release(event);
}
