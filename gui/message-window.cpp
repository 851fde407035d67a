// Message popups on standard error, until the window system's popups exist.
#include "gui/message-window.h"

#include <cstdarg>
#include <cstdio>

namespace {

const char *message_title(message_kind kind) {
    switch (kind) {
    case MSG_QUESTION:
        return "Pemu Question";
    case MSG_HELP:
        return "Pemu Help";
    case MSG_INFO:
        return "Pemu Info";
    case MSG_WARNING:
        return "Pemu Warning";
    case MSG_ERROR:
        break;
    }
    return "Pemu Error";
}

} // namespace

Widget show_message(Widget, message_kind kind, const char *help, const char *fmt, ...) {
    std::fflush(stdout);
    std::fprintf(stderr, "\n%s:\n", message_title(kind));
    va_list args;
    va_start(args, fmt);
    std::vfprintf(stderr, fmt, args);
    va_end(args);
    std::fputc('\n', stderr);
    if (help != nullptr)
        std::fprintf(stderr, "%s\n", help);
    return nullptr;
}
