// The PRIMARY selection: the text the user selected on the page, offered to
// other clients as UTF8_STRING, STRING, COMPOUND_TEXT and TEXT, and the
// standard targets of Xmu.
#ifndef PEMU_GUI_SELECTION_H
#define PEMU_GUI_SELECTION_H

#include <X11/Intrinsic.h>

#include <string>

// Keeps a copy of the UTF-8 text (cut to the selection size) and makes w
// own PRIMARY; what the toolkit answers.
Boolean set_selection(const char *text, Widget w);
// Gives PRIMARY up; harmless when w does not own it.
void unset_selection(Widget w);
Atom atom_from_name(Widget w, const char *name);

// Run when another client takes PRIMARY over: it erases the rectangle on
// the page. Installed by the window that draws the rectangle.
extern void (*selection_lost_proc)();

// The UTF-8 text in the given encoding: Latin-1 with escapes for
// ISO-8859-1 (what STRING always carries), unchanged for UTF-8, else
// through iconv (the locale's text for COMPOUND_TEXT and TEXT). It is cut
// at a character boundary so that it holds fewer than limit bytes; none,
// quietly, when iconv fails.
bool selection_to_locale(const std::string &utf8, const std::string &encoding, size_t limit, std::string *out);

#endif
