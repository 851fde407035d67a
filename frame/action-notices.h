// What the actions tell the units around them: the tool bar, the page list,
// the page history, the text search, the menus and the preferences. Until
// those units exist, each of these does nothing; each unit fills in its own.
#ifndef PEMU_FRAME_ACTION_NOTICES_H
#define PEMU_FRAME_ACTION_NOTICES_H

#include <X11/Intrinsic.h>

#include "frame/compiled-actions.h"
#include "gui/menus.h"
#include "gui/toolbar.h"

// A new current page: the tool bar's paging buttons and the page list's
// selected entry follow it.
void toolbar_page_changed(int page);
void pagelist_page_changed(int page);
// The page list shows new labels (TeX or physical numbers).
void pagelist_relabel();
// A visit worth returning to with the page-history actions.
void page_history_visit(int page);
// The user changed the page: the next search starts anew there.
void search_page_changed();
// A redraw drops the highlighted search result.
void search_result_dropped();
// A setting the user changed, kept for the next run.
void remember_boolean_preference(const char *name, bool value);
// The menu's check mark of an on/off action.
void menu_toggle_changed(XtActionProc action, bool value);

// update_menu_state and the parts that the menus and the tool bar own
// (toggle_scrollbars, toggle_toolbar, toggle_menubar): gui/menus.h and
// gui/toolbar.h.
// The ruler of mouse mode 2.
void ruler_mode_on(XEvent *event);
void show_ruler_distance(XEvent *event, bool force);
void erase_ruler();

#endif
