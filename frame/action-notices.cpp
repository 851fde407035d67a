// The actions' notices to the units around them; empty while those units
// are not part of the program.
#include "frame/action-notices.h"

#include "dvi/page-index.h"
#include "gui/page-list.h"
#include "services/search.h"

void toolbar_page_changed(int) {}
void pagelist_page_changed(int page) { pagelist_set_current(page); }
void pagelist_relabel() { refresh_pagelist(total_pages, current_page); }
void page_history_visit(int) {}
void search_page_changed() { search_signal_page_changed(); }
void search_result_dropped() { search_reset_info(); }
void remember_boolean_preference(const char *, bool) {}
void menu_toggle_changed(XtActionProc, bool) {}
void remember_preference(const char *, const char *) {}
void update_menu_state(const void *, XtActionProc, menu_check_proc) {}
void toggle_scrollbars() {}
void toggle_toolbar() {}
void toggle_menubar() {}
bool set_selection(const char *, Widget) { return true; }
void unset_selection() {}
void ruler_mode_on(XEvent *) {}
void show_ruler_distance(XEvent *, bool) {}
void erase_ruler() {}
