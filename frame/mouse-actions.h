// What the mouse does on the page: the three modes of button 1, the text
// selection rectangle, dragging the view and the wheel.
#ifndef PEMU_FRAME_MOUSE_ACTIONS_H
#define PEMU_FRAME_MOUSE_ACTIONS_H

#include <X11/Xlib.h>

// Pointer motion and button release while a drag, a selection or the ruler
// is active; null_mouse_proc when idle.
extern void (*mouse_motion)(XEvent *event);
extern void (*mouse_release)(XEvent *event);
// Idle: no mouse action holds the release.
bool mouse_idle();
void set_mouse_idle();

// The button of the last wheel step, -1 when none: its release is swallowed.
extern int wheel_button;

// The action text that mainTranslations binds to <Btn1Down> when it lacks
// the magnifier, or null: then button 1 cannot follow the mode.
const char *find_btn1_binding();

void drag_motion(XEvent *event);
void drag_release(XEvent *event);

// ---------------------------------------------------------------- text selection

enum { TEXT_SEL_MOVE = 0, TEXT_SEL_CLEAR = 1, TEXT_SEL_REDRAW = 2, TEXT_SEL_ERASE = 3 };

void text_selection_start(XEvent *event);
void text_selection_motion(XEvent *event);
void text_selection_stop(XEvent *event);
bool text_selection_active();
void text_change_region(int mode, XEvent *event);
// The page on which a rectangle is drawn, -1 when none.
int text_selection_page();

// Lets page drawing take the rectangle off and put it back.
void install_text_selection_procs();

// {min x, min y, |x1 - x2|, |y1 - y2|}.
void points_to_xrect(XRectangle *rect, int x1, int y1, int x2, int y2);
// Keeps a page-window point within the current page and its frame.
void clip_point_to_page(int *x, int *y);

// The most bytes one selection may hold for a server whose maximum request
// is max_request_size 4-byte units.
long max_selection_bytes(long max_request_size);

#endif
