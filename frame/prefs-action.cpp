// The action that opens the preferences dialog, and what the dialog reaches
// in the frame.
#include "frame/actions.h"
#include "frame/pemu.h"

#include "base/globals.h"
#include "frame/action-procs.h"
#include "frame/resource-tables.h"
#include "frame/display-actions.h"
#include "gui/prefs-dialog.h"
#include "services/hypertex.h"

namespace {

void set_link_color_special(bool visited, const char *text) {
    (visited ? visited_link_color_special : link_color_special) = text;
}

} // namespace

void install_prefs_procs() {
    prefs_procs.show_window_part = show_window_part;
    prefs_procs.set_shrink_factor = set_shrink_factor;
    prefs_procs.set_density = set_density;
    prefs_procs.toggle_color_specials = toggle_color_specials;
    prefs_procs.set_link_color_special = set_link_color_special;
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
