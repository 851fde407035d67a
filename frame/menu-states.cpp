/*
 * Ties the menus and the tool bar to the frame's actions and keeps the marks of radio and check
 * entries equal to the settings behind them. install_menu_procs fills in the function pointers
 * through which the other side compiles, runs and frees action lists. It also makes
 * sync_menu_state the function called with an entry's procedure. One table pairs action names with
 * a way to fetch the current value; init_menu_states goes through it whole, sync_menu_state only
 * through the rows of one procedure.
 */
#include "frame/menu-states.h"

#include <cstring>

#include "base/globals.h"
#include "base/resources.h"
#include "frame/actions.h"
#include "frame/compiled-actions.h"
#include "gui/action-lists.h"
#include "gui/menus.h"
#include "gui/toolbar.h"
#include "services/hypertex.h"
#include "services/page-history.h"

namespace {

// The setting behind each action whose entries show a state, in the order
// they are set at start-up. Values that are not a resource field as they
// stand are computed into a scratch int.
struct state_source {
    const char *action;
    // A function rather than a stored address, so that computed values and the paper string are
    // fetched anew at each update.
    const void *(*value)();
    menu_check_proc check;
};

// Shared by the computed values: a result holds only until the next such call, so it must be used
// before another row is fetched.
int scratch;

const void *postscript_value() {
    scratch = resource.use_gs ? resource.postscript : 0;
    return &scratch;
}
const void *dpi_value() {
    // Whole-number division: 600 pixels per inch at shrink factor 8 give 75, at 7 they give 85. A
    // factor of 0 gives 0 instead of a division by zero.
    scratch = page_win.shrinkfactor != 0 ? resource.pixels_per_inch / page_win.shrinkfactor : 0;
    return &scratch;
}

// The two paper rows pass the string itself, the others the address of a number or flag; each
// check function must match what its row passes.
const state_source state_sources[] = {
    {"set-ps", postscript_value, check_int},
    {"set-gs-alpha", [] { return static_cast<const void *>(&resource.gs_alpha); }, check_toggle},
    {"set-keep-flag", [] { return static_cast<const void *>(&resource.keep_flag); }, check_toggle},
    {"shrink-to-dpi", dpi_value, check_int},
    {"set-shrink-factor", [] { return static_cast<const void *>(&page_win.shrinkfactor); }, check_int},
    {"use-tex-pages", [] { return static_cast<const void *>(&resource.use_tex_pages); }, check_toggle},
    {"set-paper-landscape", [] { return static_cast<const void *>(resource.paper); }, check_paper_landscape},
    {"set-papersize", [] { return static_cast<const void *>(resource.paper); }, check_papersize},
    {"switch-mode", [] { return static_cast<const void *>(&resource.mouse_mode); }, check_int},
    {"set-expert-mode", [] { return static_cast<const void *>(&resource.expert_mode); }, check_bit_set},
};

XtActionProc first_proc(const compiled_action *list) { return list->procedure; }
// Without parameters the result is null, and param is not read.
const char *first_param(const compiled_action *list) { return list->num_params > 0 ? list->param : nullptr; }

void run_list(Widget w, XtPointer client_data, XtPointer call_data) { run_compiled_actions(w, client_data, call_data); }

void expert_mode_entries() { sync_menu_state(lookup_action("set-expert-mode")); }

} // namespace

// Compares names one by one and takes the first match; callers must be ready for null.
XtActionProc lookup_action(const char *name) {
    XtActionsRec *table = get_action_table();
    for (Cardinal i = 0, n = get_num_actions(); i < n; ++i)
        if (std::strcmp(table[i].string, name) == 0)
            return table[i].proc;
    return nullptr;
}

void install_menu_procs() {
    action_lists.compile = compile_action;
    action_lists.release = free_compiled_actions;
    action_lists.run = run_list;
    action_lists.first_proc = first_proc;
    action_lists.first_param = first_param;
    action_lists.lookup = lookup_action;
    menu_entry_ran = sync_menu_state;
    install_filehist_menu();
    htex_window_procs.back_sensitive = [](bool s) { tb_set_htex_back_sensitivity(s); };
    htex_window_procs.forward_sensitive = [](bool s) { tb_set_htex_forward_sensitivity(s); };
    page_history_procs.toolbar_sensitivity = [](bool back, bool forward) {
        tb_set_pagehist_back_sensitivity(back);
        tb_set_pagehist_forward_sensitivity(forward);
    };
    toolbar_expert_mode_changed = expert_mode_entries;
}

void sync_menu_state(XtActionProc proc) {
    if (proc == nullptr)
        return;
    // No stop at the first match: several action names may share one procedure, and each has
    // entries to update.
    for (const state_source &s : state_sources)
        if (lookup_action(s.action) == proc)
            update_menu_state(s.value(), proc, s.check);
}

void init_menu_states() {
    for (const state_source &s : state_sources)
        if (XtActionProc proc = lookup_action(s.action))
            update_menu_state(s.value(), proc, s.check);
}
