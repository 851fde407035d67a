// The action that opens the preferences dialog, and what the dialog reaches
// in the frame.
#include "frame/actions.h"
#include "frame/pemu.h"

#include "base/globals.h"
#include "frame/action-procs.h"
#include "frame/resource-tables.h"
#include "gui/page-list.h"
#include "gui/prefs-dialog.h"
#include "gui/statusline.h"

namespace {

void show_window_part(int bit) {
    switch (bit) {
    case XPRT_SHOW_STATUSLINE:
        toggle_statusline();
        break;
    case XPRT_SHOW_PAGELIST:
        toggle_pagelist();
        break;
    default:
        break;
    }
}

} // namespace

void install_prefs_procs() {
    prefs_procs.show_window_part = show_window_part;
    prefs_procs.update_expert_mode_flag = update_expert_mode_flag;
    prefs_procs.reload_application_resources = reload_application_resources;
    install_preferences_exit_procs();
}

// A topic outside the table, as parameter or typed prefix, keeps the page
// last shown.
void Act_prefs_dialog(Widget, XEvent *, String *params, Cardinal *num_params) {
    if (block_this_mouse_event() || globals.widgets.top_level == nullptr)
        return;
    int topic = -1;
    if (!get_int_param(params, num_params, &topic))
        topic = -1;
    popup_preferences_dialog(globals.widgets.top_level, topic);
}
