// Action procedures of pemu: the action table, the conventions every action
// follows (numeric prefix, parameter helpers, the one-shot mouse block), page
// navigation, the drawing area's scrolling helpers and the default bindings.
#ifndef PEMU_FRAME_ACTIONS_H
#define PEMU_FRAME_ACTIONS_H

#include <X11/Intrinsic.h>

#include "base/globals.h"
#include "dvi/draw-target.h"

// ---------------------------------------------------------------- tables

Cardinal get_num_actions();
XtActionsRec *get_action_table();

// The magnifier's own actions, registered beside the main table.
Cardinal get_num_magnifier_actions();
XtActionsRec *get_magnifier_actions();

// Default translation tables, in the toolkit's syntax.
extern const char key_table[];
extern const char digit_table[];
extern const char mouse_table[];
extern const char release_translation[];
extern const char osf_key_table[];
extern const char wheel_table[];

// ---------------------------------------------------------------- conventions

// True (and the block used up) when a followed link asked the next action of
// the same translation to do nothing.
bool block_this_mouse_event();
void set_block_mouse_event();
// Pointer motion: the link under the pointer in the status line, while
// neither the magnifier nor the ruler is up.
void show_link_under_pointer();

// The typed count: sign times value into *out; returns whether one was typed.
// Reading it resets it.
bool get_prefix_value(int *out);
// The first parameter as a decimal integer when there is one, else the typed
// count. Returns whether a count was given either way.
bool get_int_param(String *params, const Cardinal *num_params, int *out);
// For on/off actions: whether the setting must change from current.
bool toggle_param_differs(bool current, String *params, const Cardinal *num_params);
// Warns when a translation passes more than maximum parameters; action_text
// is the name followed by "()".
void warn_too_many_params(const char *action_text, String *params, const Cardinal *num_params, Cardinal maximum);
void null_mouse_proc(XEvent *event);

// Page and scroll arithmetic is done in 64 bits, then saturated to int.
int clamp_to_int(long long value);

// How many parameters an action got; tolerates the null pointers of a call
// made without the toolkit.
Cardinal param_count(const Cardinal *num_params);
// The first parameter, or null when there is none.
const char *first_param(String *params, const Cardinal *num_params);

// The refusal of every action: the bell (volume 0), when there is a display.
void ring_bell();
// The refusal of a feature that is not part of the program yet.
void refuse_unavailable(const char *feature);

// ---------------------------------------------------------------- navigation

// Makes page current; home is run before the next full redraw (or null).
void goto_page(int page, void (*home)(bool), bool force);
// The page, clamped to the document (with the user told) and recorded as a
// visit. Takes 64 bits so that page arithmetic with huge counts cannot wrap.
int check_goto_page(long long page);
// Where the page list sends its item choice and its wheel.
void pagelist_goto_selected(int page);
void pagelist_goto_wheeled(int page);
// The same for a page given as a TeX page number minus one, with useTeXPages.
int check_goto_tex_page(long long page);

// ---------------------------------------------------------------- drawing area

// The pointer position of a key, button or motion event in page-window
// pixels; false for other events and when there is no page window.
bool event_point_in_page_window(const XEvent *event, int *x, int *y);
// The pointer's root position of a key, button or motion event; false for
// other events.
bool event_root_point(const XEvent *event, int *x, int *y);
// Home positions: the page's margins at the window's edges, but never past
// the middle of the page. scroll_home is the home procedure of paging.
void scroll_home(bool no_unmap);
void scroll_home_bottom(bool no_unmap);

// StructureNotify on the clip window.
void set_resize_pending(Widget w, XtPointer closure, XEvent *event, Boolean *cont);
void handle_pending_resize();
// After a change of page size or shrink factor.
void set_draw_widget_size();

// ---------------------------------------------------------------- exit and files

void quit_terminate();
void quit_confirm_ok_cb(XtPointer arg);
// WM_DELETE_WINDOW of the main window.
void wm_delete_window_cb(Widget w, XtPointer client, XtPointer call);
// The file selector's answer: the document to open next.
void file_selected_cb(const char *filename, void *data);

#endif
