// Action procedures for paging and navigation, the numeric prefix, and the
// default key and mouse bindings.
#ifndef PEMU_FRAME_ACTIONS_H
#define PEMU_FRAME_ACTIONS_H

#include <X11/Intrinsic.h>

extern XtActionsRec action_table[];
extern Cardinal action_table_count;

// Default translation tables.
extern const char base_key_translations[];
extern const char base_digit_translations[];
extern const char base_mouse_translations[];
extern const char base_osf_translations[];

int check_goto_page(int page);
void goto_page(int page, void (*home_proc)(bool), bool force);
// Sets the bar to value, limited to 0 .. maximum, moving the page with it as
// if the user had moved the bar; returns the value set.
int set_scrollbar_value(Widget bar, int value, int maximum);
void set_resize_pending(Widget w, XtPointer closure, XEvent *ev, Boolean *cont);
void handle_resize();
// Gives the drawing area the page size.
void reconfig_window();
void home(bool scrollx);
// WM_DELETE_WINDOW: orderly exit through the terminate flag.
void wm_close_proc(Widget w, XtPointer client, XtPointer call);

#endif
