// Special commands: the handlers the interpreter hands them to while it
// draws a page and while it prescans.
#ifndef PEMU_SERVICES_SPECIAL_H
#define PEMU_SERVICES_SPECIAL_H

#include <cstddef>

#include "dvi/prescan.h"

// A special met while a page is drawn; text is NUL-terminated, length the
// number of bytes actually read, and the handlers may write into text.
void do_special(char *text, size_t length);
// A special met by the prescan; false stops the page's scan.
bool scan_special(char *text, size_t length, void *info);
// Makes these the interpreter's special handlers.
void install_special_handlers();

#endif
