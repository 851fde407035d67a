// Messages for the user from code below the windows, and their fall-back on
// the terminal.
#include "base/notices.h"

#include <cstdarg>
#include <cstdio>

#include "base/resources.h"
#include "base/string-utils.h"

// Formats printf-style messages and hands them to the procedures in notice_procs, or to the
// terminal while the matching pointer is null. Both entry points expand their arguments first, so
// an installed procedure receives finished text and never a format. Popups fall back to standard
// error, status lines to standard output.
notice_procedures notice_procs;

const char *message_title(message_kind kind) {
    static const char *const titles[] = {"Pemu Question", "Pemu Help", "Pemu Info", "Pemu Warning",
                                         "Pemu Error"};
    // The cast turns a negative value into a huge one, so the single comparison below rejects both
    // ends of the range.
    unsigned i = static_cast<unsigned>(kind);
    return i < sizeof titles / sizeof titles[0] ? titles[i] : "Pemu";
}

void message_to_stderr(const char *title, const std::string &message, const char *help) {
    std::fprintf(stderr, "\n%s:\n%s\n", title, message.c_str());
    if (help != nullptr)
        std::fprintf(stderr, "---------- helptext ----------\n%s\n---------- end of helptext ----------\n", help);
}

void popup_notice(Widget parent, message_kind kind, const char *help, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = xvasprintf(fmt, args);
    va_end(args);
    if (notice_procs.popup != nullptr)
        notice_procs.popup(parent, kind, help, text);
    else
        message_to_stderr(message_title(kind), text, help);
}

void status_notice(int timeout, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = xvasprintf(fmt, args);
    va_end(args);
    if (notice_procs.status != nullptr) {
        notice_procs.status(timeout, text);
        return;
    }
    // The hidden status line's own form: one line on standard output.
    if (resource.hush_stdout || text.empty())
        return;
    std::string line = "pemu: " + text + '\n';
    std::fputs(line.c_str(), stdout);
    // Standard output to a pipe or file is fully buffered; without the flush the line could appear
    // much later.
    std::fflush(stdout);
}
