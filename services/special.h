// Special commands: dispatch while drawing, the prescan's handling, and the
// rule that switches prescanning on when a document needs it.
#ifndef PEMU_SERVICES_SPECIAL_H
#define PEMU_SERVICES_SPECIAL_H

#include <cstddef>
#include <string>

#include "base/string-utils.h" // printable_special
#include "dvi/prescan.h"

extern bool hyperref_too_old;         // hyperref's old PostScript forms are ignored while drawing
extern bool hyperref_too_old_prescan; // ... and by the prescan

// A special met while a page is drawn; text is NUL-terminated, length the
// number of bytes actually read, and the handlers may write into text.
void do_special(char *text, size_t length);
// A special met by the prescan; false stops the page's scan.
bool scan_special(char *text, size_t length, void *info);
// Makes these the interpreter's special handlers.
void install_special_handlers();
// White space, then "=" and white space: the value after them, else null.
char *skip_to_value(char *p);
// Prescanning goes on from the first page and the page is drawn again: the
// drawing of the page is left when one is armed for it.
void restart_with_prescan();
// A "ps:" literal of the hyperref driver (text after "ps:", beginning
// "SDict begin "): it marks links for PDF and draws nothing.
bool hyperref_postscript(const char *ps);

#endif
