// Tip: an override shell that shows a one-line help text below the pointer
// when it rests on a watched widget. One tip serves many widgets; the event
// loop hands every event to tip_handle_event, so the class needs no
// handlers of its own on the widgets it watches.
#ifndef PEMU_GUI_TIP_H
#define PEMU_GUI_TIP_H

#include <X11/Intrinsic.h>

extern WidgetClass tipWidgetClass;

// Watches w with tip; the text is copied. w must be realised.
void TipAddWidget(Widget tip, Widget w, const char *text);
// Call for every X event before it is dispatched; no event is consumed.
void tip_handle_event(XtAppContext app, XEvent *event);

// The number of tips that exist (for tests).
int tip_widget_count();

#endif
