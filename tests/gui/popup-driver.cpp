// Test driver for the message popups: reads commands on standard input,
// shows popups through the real show operations inside the real event loop,
// and reports callbacks and button positions on standard output.
//
//   show KIND [help] TEXT...   show_message (KIND 0-4; "help" adds a help text)
//   choice TEXT...             show_choice with pre, Yes and Cancel callbacks
//   choice3 TEXT...            show_choice3 with Yes, No and Cancel
//   nocancel TEXT...           show_choice without a Cancel button
//   kill N                     kill_message_window on the N-th popup shown
//   where N BUTTON             root position of a button ("OK", "Cancel", "Help", "no_button")
//   quit
#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/globals.h"
#include "base/signals.h"
#include "frame/events.h"
#include "gui/message-window.h"
#include "tests/gui/driver-input.h"

namespace {

std::vector<Widget> shown;

void report(const char *fmt, const std::string &arg) {
    std::printf(fmt, arg.c_str());
    std::printf("\n");
    std::fflush(stdout);
}

void on_pre(Widget, XtPointer arg) { report("pre %s", static_cast<const char *>(arg)); }
void on_ok(XtPointer arg) { report("ok %s", static_cast<const char *>(arg)); }
void on_no(XtPointer arg) { report("no %s", static_cast<const char *>(arg)); }
void on_cancel(XtPointer arg) { report("cancel %s", static_cast<const char *>(arg)); }

const char *label_of(size_t n) {
    static std::vector<std::string> labels;
    labels.push_back(std::to_string(n));
    return strdup(labels.back().c_str());
}

void remember(Widget w) {
    shown.push_back(w);
    std::printf("shown %zu %s\n", shown.size() - 1, w ? "popup" : "NULL");
    std::fflush(stdout);
}

void run_command(const std::string &line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest[0] == ' ')
        rest.erase(0, 1);
    const char *tag = label_of(shown.size());
    if (cmd == "show") {
        int kind = std::atoi(rest.c_str());
        rest = rest.substr(rest.find(' ') + 1);
        const char *help = nullptr;
        if (rest.compare(0, 5, "help ") == 0) {
            help = "Some help text, 100% of it.";
            rest = rest.substr(5);
        }
        remember(show_message(nullptr, static_cast<message_kind>(kind), help, "%s", rest.c_str()));
    } else if (cmd == "choice") {
        remember(show_choice(nullptr, MSG_QUESTION, nullptr, on_pre, const_cast<char *>(tag), "Yes", on_ok,
                             const_cast<char *>(tag), "Cancel", on_cancel, const_cast<char *>(tag), "%s",
                             rest.c_str()));
    } else if (cmd == "choice3") {
        remember(show_choice3(nullptr, MSG_QUESTION, nullptr, on_pre, const_cast<char *>(tag), "Yes", on_ok,
                              const_cast<char *>(tag), "No", on_no, const_cast<char *>(tag), "Cancel", on_cancel,
                              const_cast<char *>(tag), "%s", rest.c_str()));
    } else if (cmd == "nocancel") {
        remember(show_choice(nullptr, MSG_QUESTION, nullptr, on_pre, const_cast<char *>(tag), "Yes", on_ok,
                             const_cast<char *>(tag), nullptr, on_cancel, const_cast<char *>(tag), "%s",
                             rest.c_str()));
    } else if (cmd == "kill") {
        size_t n = std::strtoul(rest.c_str(), nullptr, 10);
        bool ok = n < shown.size() && kill_message_window(shown[n]);
        std::printf("killed %s\n", ok ? "yes" : "no");
        std::fflush(stdout);
    } else if (cmd == "where") {
        std::istringstream args(rest);
        size_t n = 0;
        std::string button;
        args >> n >> button;
        Widget w = n < shown.size() && shown[n] ? XtNameToWidget(shown[n], ("dialog." + button).c_str()) : nullptr;
        if (w == nullptr || !XtIsManaged(w)) {
            std::printf("where none\n");
        } else {
            Position x = 0, y = 0;
            Dimension wd = 0, ht = 0;
            XtVaGetValues(w, XmNwidth, &wd, XmNheight, &ht, nullptr);
            XtTranslateCoords(w, static_cast<Position>(wd / 2), static_cast<Position>(ht / 2), &x, &y);
            std::printf("where %d %d\n", x, y);
        }
        std::fflush(stdout);
    } else if (cmd == "quit") {
        std::exit(0);
    }
}

} // namespace

int main(int argc, char **argv) {
    init_global_state();
    globals.program_name = "pemu";
    setup_sigalarm();
    bool early = argc > 1 && std::strcmp(argv[1], "--before-window") == 0;
    if (early) {
        // Before the top-level widget exists: standard error only.
        show_message(nullptr, MSG_WARNING, "help %s", "early %s message", "50%");
        return 0;
    }
    globals.widgets.top_level = XtInitialize(const_cast<char *>("pemu"), const_cast<char *>("Pemu"), nullptr, 0,
                                             &argc, argv);
    G_app_context = XtWidgetToApplicationContext(globals.widgets.top_level);
    G_display = XtDisplay(globals.widgets.top_level);
    XtVaSetValues(globals.widgets.top_level, XmNwidth, 200, XmNheight, 100, XmNtitle, "popup-driver", nullptr);
    XtRealizeWidget(globals.widgets.top_level);
    setup_signal_handlers();
    watch_command_input<run_command>();
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        read_events(EV_GE_IDLE);
}
