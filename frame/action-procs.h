// The action procedures, in the order of the action table. Each has the
// toolkit's signature; the event is null and there is at most one parameter
// when a compiled action list (menus, tool bar) calls it.
#ifndef PEMU_FRAME_ACTION_PROCS_H
#define PEMU_FRAME_ACTION_PROCS_H

#include <X11/Intrinsic.h>

// Declares the handlers behind the names used in key and mouse translations and in compiled action
// lists. The toolkit calls one with the event and the parameters it parsed; run_compiled_actions
// calls one with a null event and pointers into the list node. A handler returns nothing, so the
// next action of a compiled list runs even if this one refused. Only a row in an action table ties
// a name to its procedure, as find_action compares the row's text and not the C++ name.
void Act_digit(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_switch_mode(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_ruler_mode(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_text_mode(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_minus(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_recent_files(Widget w, XEvent *event, String *params, Cardinal *num_params);
// frame/actions.cpp has a separate Act_quit with this signature in an unnamed namespace. A file
// that sees both declarations cannot use the plain name, because the call would be ambiguous.
void Act_quit(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_quit_confirm(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_print(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_save(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_find(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_find_next(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_help(Widget w, XEvent *event, String *params, Cardinal *num_params);
// Where an action takes its number through get_int_param, a parameter in the binding wins over the
// count typed before it. Page numbers inside the program start at 0 while messages show page + 1,
// so page 4 is reported to the user as 5.
void Act_goto_page(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_use_tex_pages(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_forward_page(Widget w, XEvent *event, String *params, Cardinal *num_params);
// In the list compiled from "back-page(1) toggle-mark()", the first node carries the text "1" and
// a parameter count of 1. The text stays a string, and turning it into a number is left to the
// procedure.
void Act_back_page(Widget w, XEvent *event, String *params, Cardinal *num_params);
// With empty parentheses a compiled list passes a count of 0, and params then points to a null
// string. The count therefore has to be looked at before params[0]; param_count and first_param do
// this.
void Act_toggle_mark(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_declare_page_number(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_home(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_home_or_top(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_end_or_bottom(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_center(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_set_keep_flag(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_ruler_snap_origin(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_left(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_right(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_up(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_down(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_up_or_previous(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_down_or_next(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_set_margins(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_show_display_attributes(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_set_shrink_factor(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_shrink_to_dpi(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_set_density(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_change_density(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_fullscreen(Widget w, XEvent *event, String *params, Cardinal *num_params);
// An on/off action can be called with or without a parameter; toggle_param_differs tells whether
// the setting has to change at all. The menu's check mark is a separate step, menu_toggle_changed,
// which is given the action's procedure and the new value.
void Act_set_greyscaling(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_set_color(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_set_ps(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_htex_back(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_htex_forward(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_htex_anchorinfo(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_set_gs_alpha(Widget w, XEvent *event, String *params, Cardinal *num_params);
// check_bit_set, the menu check for expert-mode parts, counts parts from 1 while bits count from
// 0: parameter 3 tests bit 2, which is mask 4.
void Act_set_expert_mode(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_reread_dvi_file(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_select_dvi_file(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_discard_number(Widget w, XEvent *event, String *params, Cardinal *num_params);
// A compiled list has no event to give, so a procedure that reads a pointer position or a button
// must test event for null first.
void Act_drag(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_wheel(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_motion(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_release(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_source_special(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_show_source_specials(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_source_what_special(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_unpause_or_next(Widget w, XEvent *event, String *params, Cardinal *num_params);
// check_papersize answers False for every value, so a menu entry that uses it never shows as
// chosen.
void Act_set_papersize(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_set_paper_landscape(Widget w, XEvent *event, String *params, Cardinal *num_params);
// A compiled list hands over its own stored text and lives for the whole run. Writing to params[0]
// or to the count would change what the same menu entry passes next time.
void Act_load_url(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_pagehistory_clear(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_pagehistory_back(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_pagehistory_forward(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_pagehistory_delete_backward(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_pagehistory_delete_forward(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_prefs_dialog(Widget w, XEvent *event, String *params, Cardinal *num_params);

// The magnifier's table.
void Act_magnifier(Widget w, XEvent *event, String *params, Cardinal *num_params);
// The magnifier's actions are registered beside the main table, but find_action searches only the
// main one. A name found only in the magnifier's table works in translations and cannot be
// compiled into a menu or tool-bar text. The one-shot mouse block that a followed link sets acts
// on the next action of the same translation, so the order of actions in a binding matters.
void Act_do_href(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_do_href_newwindow(Widget w, XEvent *event, String *params, Cardinal *num_params);
void Act_switch_magnifier_units(Widget w, XEvent *event, String *params, Cardinal *num_params);

#endif
