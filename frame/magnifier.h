// The magnifier (the page around the pointer, unshrunk, in a bare window
// while a button is held) and the ruler of mouse mode 2.
#ifndef PEMU_FRAME_MAGNIFIER_H
#define PEMU_FRAME_MAGNIFIER_H

#include <X11/Intrinsic.h>

#include "base/globals.h"

// The main loop's work for EV_MAG_MOVE.
void update_magnifier_position();
// The button release while the magnifier is up.
void close_magnifier(XEvent *event);
// An Expose of the magnifier's window, before its area is queued: false
// when it completed a close asked for earlier, and nothing is to be drawn.
bool magnifier_exposed();
// After the page was drawn into the magnifier: its tick marks on top.
void redraw_magnifier_ticks();
// The content follows a new base, copied where old and new overlap.
void scroll_magnifier_contents(win_rec &w, int base_x, int base_y);

// The ruler.
void ruler_mode_on(XEvent *event);
void show_ruler_distance(XEvent *event, bool to_terminal);
void ruler_snap_origin(XEvent *event);
void erase_ruler();
void redraw_ruler();

#endif
