// Message popups: warnings, errors, information and questions in windows of
// their own; standard error before the top-level window exists.
#ifndef PEMU_GUI_MESSAGE_WINDOW_H
#define PEMU_GUI_MESSAGE_WINDOW_H

#include <X11/Intrinsic.h>

#include <string>

#include "base/notices.h"


using message_cb = void (*)(XtPointer arg);
using message_pre_cb = void (*)(Widget shell, XtPointer arg);

Widget show_message(Widget parent, message_kind kind, const char *help, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
Widget show_message_sized(Widget parent, int size, message_kind kind, const char *help, const char *fmt, ...)
    __attribute__((format(printf, 5, 6)));
Widget show_message_at(Widget parent, message_kind kind, int x, int y, const char *help, const char *fmt, ...)
    __attribute__((format(printf, 6, 7)));
Widget show_choice(Widget parent, message_kind kind, const char *help, message_pre_cb pre, XtPointer pre_arg,
                   const char *ok_label, message_cb ok_cb, XtPointer ok_arg, const char *cancel_label,
                   message_cb cancel_cb, XtPointer cancel_arg, const char *fmt, ...)
    __attribute__((format(printf, 12, 13)));
Widget show_choice3(Widget parent, message_kind kind, const char *help, message_pre_cb pre, XtPointer pre_arg,
                    const char *ok_label, message_cb ok_cb, XtPointer ok_arg, const char *no_label,
                    message_cb no_cb, XtPointer no_arg, const char *cancel_label, message_cb cancel_cb,
                    XtPointer cancel_arg, const char *fmt, ...) __attribute__((format(printf, 15, 16)));
Widget show_choice_sized(Widget parent, int size, message_kind kind, const char *help, message_pre_cb pre,
                         XtPointer pre_arg, const char *ok_label, message_cb ok_cb, XtPointer ok_arg,
                         const char *cancel_label, message_cb cancel_cb, XtPointer cancel_arg, const char *fmt, ...)
    __attribute__((format(printf, 13, 14)));
Widget show_choice_at(Widget parent, message_kind kind, int x, int y, const char *help, message_pre_cb pre,
                      XtPointer pre_arg, const char *ok_label, message_cb ok_cb, XtPointer ok_arg,
                      const char *cancel_label, message_cb cancel_cb, XtPointer cancel_arg, const char *fmt, ...)
    __attribute__((format(printf, 14, 15)));
// A popup of anchor (a realised shell) that does not cover it: right of it,
// else left of it, else below or above; without help text. The choice
// hands arg to both callbacks.
Widget show_message_beside(Widget anchor, message_kind kind, const std::string &text);
Widget show_choice_beside(Widget anchor, message_kind kind, const std::string &text, const char *ok_label,
                          message_cb ok_cb, const char *cancel_label, message_cb cancel_cb, XtPointer arg);

// Turns blanks into newlines so that lines stay near 60 columns; nothing
// else changes.
void break_message_lines(std::string &text);

Boolean kill_message_window(Widget popup);
Boolean raise_message_windows();
// Raises popup when it is still open; false once it is gone.
Boolean raise_message_window(Widget popup);
// Makes the popups of the layers below (popup_notice, the question about
// unapplied preferences at exit) these windows.
void install_popup_notices();

#endif
