/*
 * Holds the table of action-list procedures and uses it to test a list's first action, answering
 * false while the needed entries are not installed.
 */
#include "gui/action-lists.h"

#include <cstring>

action_list_procs action_lists;

bool action_list_starts_with(const compiled_action *list, const char *name, const char *param) {
    if (list == nullptr || action_lists.first_proc == nullptr || action_lists.lookup == nullptr)
        return false;
    // Procedures are compared, not names, so two names for one procedure both match.
    XtActionProc proc = action_lists.lookup(name);
    if (proc == nullptr || action_lists.first_proc(list) != proc)
        return false;
    if (param == nullptr)
        return true;
    const char *p = action_lists.first_param(list);
    return p != nullptr && std::strcmp(p, param) == 0;
}
