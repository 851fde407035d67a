// The requests that other invocations write on this instance's top-level
// window, and how they are obeyed.
#ifndef PEMU_FRAME_INSTANCE_REQUESTS_H
#define PEMU_FRAME_INSTANCE_REQUESTS_H

#include <X11/Intrinsic.h>

// PropertyNotify on the top-level widget: the requests of other instances.
void property_change_handler(Widget w, XtPointer closure, XEvent *event, Boolean *cont);

// A page request that came while a new or reloaded file was still to be
// read: it is meant for that file, so it waits for the load. Run by the
// main loop once the load is done; true when it went to a page.
bool serve_pending_page_request();

#endif
