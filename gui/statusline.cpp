// The status line.
#include "gui/statusline.h"

#include <Xm/TextF.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "frame/globals.h"
#include "frame/resources.h"

namespace {

Widget statusline_w = nullptr;

bool shown() { return statusline_w != nullptr && (resource.expert_mode & XPRT_SHOW_STATUSLINE); }

void compose(const char *prefix, const char *fmt, va_list args) {
    if (!shown()) {
        if (resource.hush_stdout || *fmt == '\0')
            return;
        std::printf("pemu: %s", prefix ? prefix : "");
        std::vprintf(fmt, args);
        std::putchar('\n');
        std::fflush(stdout);
        return;
    }
    char buf[513];
    std::vsnprintf(buf, sizeof buf, fmt, args);
    std::string text = prefix ? std::string(prefix) + " " + buf : buf;
    XmTextFieldSetString(statusline_w, const_cast<char *>(text.c_str()));
}

} // namespace

void statusline_print(int, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    compose(nullptr, fmt, args);
    va_end(args);
}

void statusline_append(int, const char *, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    compose(nullptr, fmt, args);
    va_end(args);
}

// Empties the field; with the line hidden there is nothing to print.
void statusline_erase() {
    if (shown())
        XmTextFieldSetString(statusline_w, const_cast<char *>(""));
}

Widget create_statusline(Widget parent) {
    statusline_w = XtVaCreateWidget("statusline", xmTextFieldWidgetClass, parent, XmNeditable, False,
                                    XmNcursorPositionVisible, False, XmNtraversalOn, False, XmNmarginWidth, 4,
                                    XmNmarginHeight, 1, nullptr);
    return statusline_w;
}

void toggle_statusline() {
    if (statusline_w == nullptr)
        return;
    if (resource.expert_mode & XPRT_SHOW_STATUSLINE)
        XtManageChild(statusline_w);
    else
        XtUnmanageChild(statusline_w);
}

void clear_statusline() {
    if (shown())
        XmTextFieldSetString(statusline_w, const_cast<char *>(" "));
}

void statusline_update_display() {}
