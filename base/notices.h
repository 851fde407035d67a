// Messages for the user from code below the windows. The window layer
// installs its popups and status line here at start-up; until then, and in
// programs without windows, the texts go to standard error and standard
// output just as the windows' own code writes them before they exist.
#ifndef PEMU_BASE_NOTICES_H
#define PEMU_BASE_NOTICES_H

#include <X11/Intrinsic.h>

#include <string>

enum message_kind { MSG_QUESTION = 0, MSG_HELP = 1, MSG_INFO = 2, MSG_WARNING = 3, MSG_ERROR = 4 };

// "Pemu Warning" and the others: the title of a popup of that kind.
const char *message_title(message_kind kind);
// A popup as standard error shows it: the title, the text, and the help.
void message_to_stderr(const char *title, const std::string &message, const char *help);

struct notice_procedures {
    // A popup over parent (null: the main window) with an optional help
    // text behind its Help button.
    void (*popup)(Widget parent, message_kind kind, const char *help, const std::string &text) = nullptr;
    // The status line, cleared timeout seconds later when above 0.
    void (*status)(int timeout, const std::string &text) = nullptr;
};
extern notice_procedures notice_procs;

void popup_notice(Widget parent, message_kind kind, const char *help, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
// Outside text is always an argument of "%s", never the format.
void status_notice(int timeout, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

#endif
