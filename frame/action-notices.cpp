// The actions' notices to the units around them; those whose units are not
// part of the program yet do nothing.
#include "frame/action-notices.h"

#include "dvi/page-index.h"
#include "gui/page-list.h"
#include "services/page-history.h"
#include "services/preferences.h"
#include "services/search.h"

void toolbar_page_changed(int) {}
void pagelist_page_changed(int page) { pagelist_set_current(page); }
void pagelist_relabel() { refresh_pagelist(total_pages, current_page); }
void page_history_visit(int page) { page_history_insert(page); }
void search_page_changed() { search_signal_page_changed(); }
void search_result_dropped() { search_reset_info(); }
void remember_boolean_preference(const char *name, bool value) {
    store_preference(nullptr, name, "%s", value ? "True" : "False");
}
void menu_toggle_changed(XtActionProc, bool) {}
void update_menu_state(const void *, XtActionProc, menu_check_proc) {}
void toggle_scrollbars() {}
void toggle_toolbar() {}
void toggle_menubar() {}
void ruler_mode_on(XEvent *) {}
void show_ruler_distance(XEvent *, bool) {}
void erase_ruler() {}
