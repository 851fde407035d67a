// The preferences dialog: a topic window of four pages whose controls change
// settings at once and record them as pending resource lines; OK keeps the
// lines, Cancel puts the settings back.
#ifndef PEMU_GUI_PREFS_DIALOG_H
#define PEMU_GUI_PREFS_DIALOG_H

#include <X11/Intrinsic.h>
#include <X11/Xresource.h>

#include <string>
#include <vector>

struct topic_info;

// The dialog's pending state, in the user data of its topic_info.
struct prefs_choice {
    XrmDatabase db = nullptr; // null: nothing pending
    // Windows opened from the dialog that close with it.
    std::vector<Widget> dialogs;
};

// Every resource the dialog and its pages write (without "pemu."): all that
// another instance takes over from ~/.pemurc.tmp.
extern const std::vector<std::string> prefs_dialog_resources;

// A widget is listed once however often it is added.
void prefs_add_dialog(prefs_choice *prefs, Widget w);
void prefs_remove_dialog(prefs_choice *prefs, Widget w);

// What the dialog changes that belongs to the frame above or to units that
// install themselves later; a null entry is skipped.
struct prefs_procedures {
    // Shows or hides one part of the main window (an expertMode bit) as
    // expertMode now says.
    void (*show_window_part)(int bit) = nullptr;
    void (*update_expert_mode_flag)() = nullptr;
    void (*reload_application_resources)() = nullptr;
    void (*set_shrink_factor)(int factor, bool set_resource) = nullptr;
    void (*set_density)(double value, bool force, bool update_current) = nullptr;
    void (*toggle_color_specials)(bool update_current) = nullptr;
    // The colour special drawn for unvisited or visited links.
    void (*set_link_color_special)(bool visited, const char *text) = nullptr;
};
extern prefs_procedures prefs_procs;

// Makes the dialog on first use; shows the topic for index 0 to 3 (another
// index keeps the page last shown) and pops it up.
void popup_preferences_dialog(Widget parent, int topic);
void revert_all_preferences();
// The dialog, once made; null before.
Widget preferences_shell();
prefs_choice *preferences_choice();
// The exit's question about pending changes goes through the dialog.
void install_preferences_exit_procs();

// Set the controls of the Appearance page from the settings in force.
void sync_window_config_buttons();
void sync_tooltips_buttons();
void sync_match_buttons();

// OK and Cancel of the dialog, as its buttons run them.
void apply_preferences(topic_info *info);
void cancel_preferences(topic_info *info);

#endif
