// Message popups. Until the popup windows are built, every message goes to
// standard error in the form used before the top-level window exists.
#include "gui/message-window.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

const char *const titles[] = {"Pemu Question", "Pemu Help", "Pemu Info", "Pemu Warning", "Pemu Error"};

std::string vformat(const char *fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, fmt, args);
    return text;
}

Widget to_stderr(message_kind kind, const char *help, const char *fmt, va_list args) {
    std::string text = vformat(fmt, args);
    std::fprintf(stderr, "\n%s:\n%s\n", titles[kind], text.c_str());
    if (help != nullptr)
        std::fprintf(stderr, "---------- helptext ----------\n%s\n---------- end of helptext ----------\n", help);
    return nullptr;
}

} // namespace

Widget show_message(Widget, message_kind kind, const char *help, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Widget w = to_stderr(kind, help, fmt, args);
    va_end(args);
    return w;
}

Widget show_message_sized(Widget, int, message_kind kind, const char *help, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Widget w = to_stderr(kind, help, fmt, args);
    va_end(args);
    return w;
}

Widget show_message_at(Widget, message_kind kind, int, int, const char *help, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Widget w = to_stderr(kind, help, fmt, args);
    va_end(args);
    return w;
}

Widget show_choice(Widget, message_kind kind, const char *help, message_pre_cb, XtPointer, const char *, message_cb,
                   XtPointer, const char *, message_cb, XtPointer, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Widget w = to_stderr(kind, help, fmt, args);
    va_end(args);
    return w;
}

Widget show_choice3(Widget, message_kind kind, const char *help, message_pre_cb, XtPointer, const char *,
                    message_cb, XtPointer, const char *, message_cb, XtPointer, const char *, message_cb, XtPointer,
                    const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Widget w = to_stderr(kind, help, fmt, args);
    va_end(args);
    return w;
}

Widget show_choice_sized(Widget, int, message_kind kind, const char *help, message_pre_cb, XtPointer, const char *,
                         message_cb, XtPointer, const char *, message_cb, XtPointer, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Widget w = to_stderr(kind, help, fmt, args);
    va_end(args);
    return w;
}

Widget show_choice_at(Widget, message_kind kind, int, int, const char *help, message_pre_cb, XtPointer,
                      const char *, message_cb, XtPointer, const char *, message_cb, XtPointer, const char *fmt,
                      ...) {
    va_list args;
    va_start(args, fmt);
    Widget w = to_stderr(kind, help, fmt, args);
    va_end(args);
    return w;
}

Boolean kill_message_window(Widget) { return False; }
Boolean raise_message_windows() { return False; }
void warn_color_shortage() {}
