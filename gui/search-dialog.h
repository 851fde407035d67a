// The Find dialog: a search term, the four options of the search, and the
// buttons that start a step and close the dialog. It drives the one
// search request of the program (search_request); the options are kept
// across runs as the searchWindowDefaults preference.
#ifndef PEMU_GUI_SEARCH_DIALOG_H
#define PEMU_GUI_SEARCH_DIALOG_H

#include <X11/Intrinsic.h>

#include <string>

// Opens the dialog (making it on first use) and raises it. With a term, the
// term goes into the field and a step starts; without one, find_next starts
// a step with the field's term, except on the very first call, which only
// opens the dialog. Nothing happens without a main window.
void dvi_find_string(const char *term, bool find_next);

// Closes the dialog: a running step stops, the highlight goes and the
// step's question closes. client_data is the search request.
void search_popdown(Widget w, XtPointer client_data, XtPointer call_data);

// The dialog's shell, "find_popup"; null until the dialog is made.
Widget find_dialog_shell();
// The term in the dialog's field; false when there is no dialog.
bool find_dialog_term(std::string *term);

// The bits of searchWindowDefaults: 1 regular expression, 2 case
// sensitive, 4 backwards, 8 ignore newlines and hyphens.
enum {
    FIND_REGEXP_BIT = 1,
    FIND_CASE_BIT = 2,
    FIND_BACKWARDS_BIT = 4,
    FIND_LINEBREAKS_BIT = 8,
};

#endif
