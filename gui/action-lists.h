// What the menus and the tool bar need of the action lists that the frame
// compiles: they hold the lists, run them from their callbacks and ask
// which action a list begins with. The frame installs these at start-up.
#ifndef PEMU_GUI_ACTION_LISTS_H
#define PEMU_GUI_ACTION_LISTS_H

#include <X11/Intrinsic.h>

#include "gui/menu-description.h"

struct action_list_procs {
    // Null for a text that does not compile (after its warnings).
    action_compiler compile = nullptr;
    action_releaser release = nullptr;
    // The callback that runs a list given as client data.
    XtCallbackProc run = nullptr;
    // The procedure of the list's first action, and its parameter (null for
    // none).
    XtActionProc (*first_proc)(const compiled_action *list) = nullptr;
    const char *(*first_param)(const compiled_action *list) = nullptr;
    // The procedure of a named action, null when there is none.
    XtActionProc (*lookup)(const char *name) = nullptr;
};
extern action_list_procs action_lists;

// Whether the list begins with the named action (with that parameter, when
// param is not null).
bool action_list_starts_with(const compiled_action *list, const char *name, const char *param = nullptr);

#endif
