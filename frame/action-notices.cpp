// The actions' notices to the units around them; those whose units are not
// part of the program yet do nothing.
#include "frame/action-notices.h"

#include "dvi/page-index.h"
#include "frame/compiled-actions.h"
#include "gui/menus.h"
#include "gui/page-list.h"
#include "gui/toolbar.h"
#include "services/page-history.h"
#include "services/preferences.h"
#include "services/search.h"

// Passes what the actions report on to the tool bar, the page list, the history, the search, the
// preferences and the menus, so that an action needs to know none of their own calls. The paging,
// search and history notices are single calls and keep no state here. The ruler notices have empty
// bodies.
void toolbar_page_changed(int page) { tb_check_navigation_sensitivity(page); }
void pagelist_page_changed(int page) { pagelist_set_current(page); }
void pagelist_relabel() { refresh_pagelist(total_pages, current_page); }
void page_history_visit(int page) { page_history_insert(page); }
void search_page_changed() { search_signal_page_changed(); }
void search_result_dropped() { search_reset_info(); }
// The value is kept as the text True or False, not as a number.
void remember_boolean_preference(const char *name, bool value) {
    store_preference(nullptr, name, "%s", value ? "True" : "False");
}
// check_toggle reads a Boolean through an untyped pointer, so the bool is first copied into a
// variable of exactly that type. The copy lives only until this call returns.
void menu_toggle_changed(XtActionProc action, bool value) {
    Boolean state = value;
    update_menu_state(&state, action, check_toggle);
}
void ruler_mode_on(XEvent *) {}
void show_ruler_distance(XEvent *, bool) {}
void erase_ruler() {}
