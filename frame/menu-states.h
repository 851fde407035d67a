// The frame's side of the menus and the tool bar: the action lists they
// run, and the settings that their radio and check entries show.
#ifndef PEMU_FRAME_MENU_STATES_H
#define PEMU_FRAME_MENU_STATES_H

#include <X11/Intrinsic.h>

// Gives the menus and the tool bar the compiled action lists.
void install_menu_procs();
// Every radio and check entry shows its setting.
void init_menu_states();
// The entries of one action show its setting again.
void sync_menu_state(XtActionProc proc);
// The procedure of a named action, or null.
XtActionProc lookup_action(const char *name);

#endif
