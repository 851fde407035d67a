// The one file-selection dialog: every request to choose a file goes
// through popup_file_selector with a request record of its own.
#ifndef PEMU_GUI_FILE_SELECTOR_H
#define PEMU_GUI_FILE_SELECTOR_H

#include <X11/Intrinsic.h>

#include <string>

struct filesel_callback {
    const char *title;
    const char *prompt;
    const char *ok_label;
    const char *cancel_label;
    const char *preset_path; // null in every request
    const char *pattern;
    bool require_dvi;  // the file must read as a DVI file before the callback
    bool cancel_exits; // Cancel (or the window manager's close) ends pemu
    // Gets the chosen name, absolute and canonical; it stays valid until the
    // next OK.
    void (*callback)(const char *name, void *data);
    void *callback_data;
};

// Shows the dialog for request (kept in static storage by the caller) and
// returns at once. While the dialog is on screen another request rings the
// bell, raises it and is dropped.
void popup_file_selector(Widget parent, filesel_callback *request);

// The dialog, or null before the first request.
Widget file_selector_dialog();

// The name the OK of a dialog in directory dir gives for the typed text:
// a name without a leading "/" is taken in dir; either is made canonical
// when the file exists.
std::string file_selector_resolve(const std::string &dir, const std::string &typed);

#endif
