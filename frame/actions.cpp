// Action procedures for paging and navigation.
#include "frame/actions.h"

#include <Xm/Xm.h>

#include <algorithm>

#include "frame/globals.h"
#include "dvi/dvi-init.h"
#include "dvi/page-index.h"
#include "frame/events.h"
#include "frame/signals.h"
#include "gui/statusline.h"

namespace {

// Binds keys and the mouse to a small action table and holds the paging, scrolling and resize
// helpers. The procedures do little themselves: they raise a signal flag or set an event flag, and
// the work is left to the code that reads those flags. For a page change, check_goto_page first
// brings the number into range, then goto_page stores it and asks for a redraw.
void Act_quit(Widget, XEvent *, String *, Cardinal *) { raise_signal_flag(SF_TERM); }

void Act_redraw(Widget, XEvent *, String *, Cardinal *) { globals.ev.flags |= EV_NEWPAGE; }

// Until the magnifier exists, a click only does what it does first: while the
// DVI file is being changed, it asks for the reload.
void Act_magnifier(Widget, XEvent *, String *, Cardinal *) { dvi_file_changed(); }

} // namespace

XtActionsRec action_table[] = {
    {const_cast<char *>("quit"), Act_quit},
    {const_cast<char *>("redraw"), Act_redraw},
    {const_cast<char *>("magnifier"), Act_magnifier},
};
// Derived from the array, so a new row is counted without a change here.
Cardinal action_table_count = XtNumber(action_table);

// Each name before the parentheses has to match the text of a row in action_table, and a newline
// ends each binding.
const char base_key_translations[] = "<Key>q:quit()\n^<Key>r:redraw()\n";
const char base_digit_translations[] = "";
const char base_mouse_translations[] = "<Btn1Down>:magnifier(*1)\n";
const char base_osf_translations[] = "";

// Takes and returns pages counted from 0, but the messages count from 1. In a document of 10
// pages, a request for page 12 rings the bell, reports 13 and returns 9.
int check_goto_page(int page) {
    if (page < 0) {
        XBell(G_display, 0);
        statusline_print(5, "Can't go to page %d, going to first page instead", page + 1);
        page = 0;
    } else if (page >= total_pages) {
        XBell(G_display, 0);
        statusline_print(5, "Can't go to page %d, going to last page (%d) instead", page + 1, total_pages);
        page = total_pages - 1;
    }
    return page;
}

// Stores the page unchecked, so a caller passes a number already in range. Nothing is drawn here:
// the flag asks for the new page, and the last parameter is ignored.
void goto_page(int page, void (*proc)(bool), bool) {
    current_page = page;
    home_proc = proc;
    globals.ev.flags |= EV_NEWPAGE;
}

int set_scrollbar_value(Widget bar, int value, int maximum) {
    // The lower bound is applied last, so a negative maximum, as when the page is smaller than the
    // window, gives 0.
    value = std::max(std::min(value, maximum), 0);
    if (bar == nullptr)
        return value;
    // Setting the resource moves the slider but does not run the value-changed callbacks, which is
    // why they are called by hand below.
    XtVaSetValues(bar, XmNvalue, value, nullptr);
    // The scrolled window moves the page in its callbacks on the bar.
    XmScrollBarCallbackStruct data = {};
    // The event member stays null, since no X event caused this change.
    data.reason = XmCR_VALUE_CHANGED;
    data.value = value;
    XtCallCallbacks(bar, XmNvalueChangedCallback, &data);
    return value;
}

void set_resize_pending(Widget, XtPointer, XEvent *, Boolean *) { resize_pending = true; }

void handle_resize() { resize_pending = false; }

// Does nothing until the drawing widget exists.
void reconfig_window() {
    if (globals.widgets.draw_widget != nullptr)
        XtVaSetValues(globals.widgets.draw_widget, XmNwidth, static_cast<Dimension>(globals.page.w), XmNheight,
                      static_cast<Dimension>(globals.page.h), nullptr);
}

void home(bool) {}

// Closing the window through the window manager takes the same way out as the quit action.
void wm_close_proc(Widget, XtPointer, XtPointer) { raise_signal_flag(SF_TERM); }
