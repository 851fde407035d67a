// Switching the window to another DVI file that the user picked from a
// history. The file is checked before the document shown is let go, so
// that a file gone or broken leaves the user where they were.
#ifndef PEMU_SERVICES_DOCUMENT_SWITCH_H
#define PEMU_SERVICES_DOCUMENT_SWITCH_H

enum class switch_result { not_found, unreadable, started };

// not_found: the name leads to no file (the locator has reported it);
// unreadable: it is no good DVI file (reported in a popup); started: the
// file is the new DVI name and the event loop will open it (EV_NEWDOC).
switch_result switch_to_document(const char *name);

#endif
