// The tool bar: a row of icon buttons under the menu bar, described by
// toolbarTranslations, with icons cut from one XPM strip. Also shows and
// hides the scroll bars and the tool bar as expertMode asks.
#ifndef PEMU_GUI_TOOLBAR_H
#define PEMU_GUI_TOOLBAR_H

#include <X11/Intrinsic.h>

// Builds the frame "toolBarFrame" (not managed) under parent and returns
// its row column "toolBar". On failure the tool bar is marked unusable.
Widget create_toolbar(Widget parent, Widget top);
// The frame made by create_toolbar, or null.
Widget toolbar_frame();
// The tip shell "tipShell" for every button, unless the bar is unusable.
void create_toolbar_tips(Widget parent);

// Follow bit 8 (tool bar) and bit 2 (scroll bars) of expertMode.
void toggle_toolbar();
void toggle_scrollbars();

// The paging buttons follow the current page (0-based).
void tb_check_navigation_sensitivity(int page);
// The link history's buttons (first action htex-back / htex-forward).
void tb_set_htex_back_sensitivity(Boolean sensitive);
void tb_set_htex_forward_sensitivity(Boolean sensitive);
// The page history's buttons (pagehistory-back / pagehistory-forward).
void tb_set_pagehist_back_sensitivity(Boolean sensitive);
void tb_set_pagehist_forward_sensitivity(Boolean sensitive);
void tb_set_sensitive(Widget w, Boolean sensitive);

// Called after the menus' set-expert-mode entries must follow expertMode;
// the frame installs it.
extern void (*toolbar_expert_mode_changed)();

#endif
