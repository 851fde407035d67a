// The event loop: the one place that waits, and the main loop that serves
// the event flags.
#ifndef PEMU_FRAME_EVENTS_H
#define PEMU_FRAME_EVENTS_H

#include <X11/Intrinsic.h>

#include <string>

#include "base/globals.h"

unsigned read_events(unsigned mask);
[[noreturn]] void do_pages();
void redraw_page();
void expose_redraw(win_rec &w);
void expose_event_handler(Widget w, XtPointer closure, XEvent *ev, Boolean *cont);
void save_x_scroll_position(Widget w, XtPointer closure, XEvent *ev, Boolean *cont);
void save_y_scroll_position(Widget w, XtPointer closure, XEvent *ev, Boolean *cont);

// The drawing primitives' side of the interruptible-drawing contract: count
// one step, poll when the counter runs out, and give the page up (throw
// draw_abort) when a flag of the drawing-abort mask is set.
void drawing_step();

// Reports a format error that ended the drawing of a page (the drawing
// loop's page_error): standard error and a popup the first time, the status
// line each time.
void show_page_error(int page, const std::string &message, bool first);

// Saved scroll-bar values, read by the resize handling.
extern int saved_x_scroll, saved_y_scroll;
// Set by structure changes of the clip window; the loop handles it before
// the next event.
extern bool resize_pending;

#endif
