// Message popups: a question, help, information, warning or error shown to
// the user, never modal.
#ifndef PEMU_GUI_MESSAGE_WINDOW_H
#define PEMU_GUI_MESSAGE_WINDOW_H

#include <X11/Intrinsic.h>

typedef enum {
    MSG_QUESTION,
    MSG_HELP,
    MSG_INFO,
    MSG_WARNING,
    MSG_ERROR,
} message_kind;

// Shows a popup of the given kind over parent; help, when not null, is the
// text behind the popup's help button. Outside text belongs in the
// arguments, never in fmt.
Widget show_message(Widget parent, message_kind kind, const char *help, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));

#endif
