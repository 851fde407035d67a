// The menu bar built from menuTranslations, the state of its radio and
// check entries, and the recent-files submenu "filehist_menu".
#ifndef PEMU_GUI_MENUS_H
#define PEMU_GUI_MENUS_H

#include <X11/Intrinsic.h>

#include <string>

#include "gui/menu-description.h"

// Reads the description and builds the bar "menuBar" under parent; the
// last menu is the help menu at the right end.
void create_menu_bar(Widget parent, Widget *bar);

// Whether a toggle bound to an action with parameter param is on.
using menu_state_check = Boolean (*)(const void *value, const char *param);
// Sets every radio and check entry whose first action is proc (with a
// parameter) from check(value, parameter), without running it.
void update_menu_state(const void *value, XtActionProc proc, menu_state_check check);
// After a radio or check entry ran: its entries show the setting again
// (the toggle flipped before the action could refuse). The frame installs it.
extern void (*menu_entry_ran)(XtActionProc proc);

// Shows the menu bar with bit 16 of expertMode, else hides it.
void toggle_menubar();

// The popdown callback of the pulldowns; event_before_menu tells whether a
// request serial is older than the last popdown (the click that closed it).
void menu_serial_cb(Widget w, XtPointer client_data, XtPointer call_data);
Boolean event_before_menu(unsigned long serial);

// The history gained name at its front.
void filehist_menu_add_entry(const char *name);
// Labels follow the history; surplus entries go.
void refresh_filehist_menu();
// Makes the two the file history's menu procedures.
void install_filehist_menu();

#endif
