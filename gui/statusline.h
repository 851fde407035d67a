// The status line below the page, or standard output while it is hidden.
#ifndef PEMU_GUI_STATUSLINE_H
#define PEMU_GUI_STATUSLINE_H

#include <X11/Intrinsic.h>

void statusline_print(int timeout, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void statusline_append(int timeout, const char *pattern, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
void statusline_erase();
Widget create_statusline(Widget parent);
void toggle_statusline();
void clear_statusline();
void statusline_update_display();

#endif
