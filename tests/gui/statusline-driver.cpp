// Test driver for the status line and the X helpers: a main window with a
// scrolled page and the status line, run by the real event loop. Commands
// on standard input, answers on standard output (one line each):
//
//   print SECS TEXT             statusline_print(SECS, "%s", TEXT)
//   printf SECS FORMAT          statusline_print(SECS, "%s%d", FORMAT, 7)
//   append SECS PATTERN|TEXT    statusline_append
//   erase                       statusline_erase
//   text                        "text [VALUE]": what the field holds now
//   show | hide                 sets bit 1 of expertMode and follows it
//   hush 0|1                    the hushStdout resource
//   where POS                   root position of the field's text position POS
//   target XR XL YB YT          permission set, then scroll_page_if_needed
//   again XR XL YB YT           scroll_page_if_needed without a new permission
//   scroll                      "scroll X Y": the scroll bars' values
//   bar                         root position of the vertical bar's top arrow
//   pixel NAME                  "pixel N": str_to_pixel
//   find NAME                   "find NAME|no": get_widget_by_name, reporting
//   parent NAME...              "parent NAME|none": get_matching_parent of the page
//   heights H...                "heights H...": labels of these heights, adjusted
//   quit
//
// Clicks on the status line are reported as "move N"; "ready own-timers" or
// "ready toolkit-timers" says whose XtAppAddTimeOut is linked in.
#include <X11/Intrinsic.h>
#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/MainW.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/globals.h"
#include "base/resources.h"
#include "base/signals.h"
#include "frame/events.h"
#include "gui/statusline.h"
#include "gui/x_util.h"
#include "tests/gui/driver-input.h"

namespace {

constexpr int page_width = 2000, page_height = 3000;
constexpr int view_width = 400, view_height = 300;

void answer(const std::string &line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void report_move(int steps) { answer("move " + std::to_string(steps)); }

int bar_value(Widget bar) {
    int value = 0;
    XtVaGetValues(bar, XmNvalue, &value, nullptr);
    return value;
}

void root_position(Widget w, int x, int y) {
    Position rx = 0, ry = 0;
    XtTranslateCoords(w, static_cast<Position>(x), static_cast<Position>(y), &rx, &ry);
    answer("at " + std::to_string(rx) + " " + std::to_string(ry));
}

void run_command(const std::string &line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd == "print" || cmd == "printf" || cmd == "append") {
        int secs = 0;
        in >> secs;
        std::string rest;
        std::getline(in, rest);
        if (!rest.empty() && rest[0] == ' ')
            rest.erase(0, 1);
        if (cmd == "print") {
            statusline_print(secs, "%s", rest.c_str());
        } else if (cmd == "printf") {
            statusline_print(secs, "%s%d", rest.c_str(), 7);
        } else {
            size_t bar = rest.find('|');
            std::string pattern = rest.substr(0, bar);
            statusline_append(secs, pattern.c_str(), "%s", rest.substr(bar + 1).c_str());
        }
        answer("done");
    } else if (cmd == "erase") {
        statusline_erase();
        answer("done");
    } else if (cmd == "text") {
        char *value = XmTextFieldGetString(statusline_field());
        answer(std::string("text [") + value + "]");
        XtFree(value);
    } else if (cmd == "show" || cmd == "hide") {
        if (cmd == "show")
            resource.expert_mode |= XPRT_SHOW_STATUSLINE;
        else
            resource.expert_mode &= ~XPRT_SHOW_STATUSLINE;
        toggle_statusline();
        answer("done");
    } else if (cmd == "hush") {
        int on = 0;
        in >> on;
        resource.hush_stdout = on != 0;
        answer("done");
    } else if (cmd == "where") {
        int pos = 0;
        in >> pos;
        Position x = 0, y = 0;
        XmTextFieldPosToXY(statusline_field(), pos, &x, &y);
        root_position(statusline_field(), x, y - 2);
    } else if (cmd == "target" || cmd == "again") {
        int xr = 0, xl = 0, yb = 0, yt = 0;
        in >> xr >> xl >> yb >> yt;
        if (cmd == "target")
            target_scroll_pending = true;
        scroll_page_if_needed(xr, xl, yb, yt);
        answer("done");
    } else if (cmd == "scroll") {
        answer("scroll " + std::to_string(bar_value(globals.widgets.x_bar)) + " " +
               std::to_string(bar_value(globals.widgets.y_bar)));
    } else if (cmd == "bar") {
        Dimension w = 0;
        XtVaGetValues(globals.widgets.y_bar, XmNwidth, &w, nullptr);
        root_position(globals.widgets.y_bar, w / 2, w / 2);
    } else if (cmd == "pixel") {
        std::string name;
        in >> name;
        Pixel p = 0;
        str_to_pixel(globals.widgets.top_level, name.c_str(), &p);
        answer("pixel " + std::to_string(p));
    } else if (cmd == "find") {
        std::string name;
        in >> name;
        Widget w = nullptr;
        bool found = get_widget_by_name(&w, globals.widgets.top_level, name.c_str(), True);
        answer(std::string("find ") + (found ? XtName(w) : "no"));
    } else if (cmd == "parent") {
        std::vector<std::string> names;
        for (std::string n; in >> n;)
            names.push_back(n);
        Widget draw = globals.widgets.draw_widget, found = nullptr;
        if (names.size() == 1)
            found = get_matching_parent(draw, nullptr, {names[0].c_str()});
        else if (names.size() == 2)
            found = get_matching_parent(draw, nullptr, {names[0].c_str(), names[1].c_str()});
        answer(std::string("parent ") + (found ? XtName(found) : "none"));
    } else if (cmd == "heights") {
        std::vector<Widget> labels;
        for (int h; in >> h;)
            labels.push_back(XtVaCreateWidget("label", xmLabelWidgetClass, globals.widgets.main_window,
                                              XmNrecomputeSize, False, XmNheight, h, nullptr));
        if (labels.size() == 3)
            adjust_heights({labels[0], labels[1], labels[2]});
        std::string reply = "heights";
        for (Widget w : labels)
            reply += " " + std::to_string(xm_get_height(w));
        answer(reply);
    } else if (cmd == "quit") {
        std::exit(0);
    }
}

void build_window() {
    Widget top = globals.widgets.top_level;
    Widget main = XtVaCreateWidget("main", xmMainWindowWidgetClass, top, nullptr);
    globals.widgets.main_window = main;
    Widget form = XtVaCreateWidget("form", xmFormWidgetClass, main, XmNshadowThickness, 0, nullptr);
    Widget scrolled = XtVaCreateManagedWidget(
        "mainWindow", xmScrolledWindowWidgetClass, form, XmNscrollingPolicy, XmAUTOMATIC, XmNtopAttachment,
        XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
        XmATTACH_FORM, XmNwidth, view_width, XmNheight, view_height, nullptr);
    globals.widgets.scrolled_win = scrolled;
    globals.widgets.x_bar = XtNameToWidget(scrolled, "HorScrollBar");
    globals.widgets.y_bar = XtNameToWidget(scrolled, "VertScrollBar");
    globals.widgets.draw_widget =
        XtVaCreateManagedWidget("drawing", xmDrawingAreaWidgetClass, scrolled, XmNwidth, page_width, XmNheight,
                                page_height, XmNresizePolicy, XmRESIZE_NONE, XmNmarginWidth, 0, XmNmarginHeight, 0,
                                nullptr);
    XtVaGetValues(scrolled, XmNclipWindow, &globals.widgets.clip_widget, nullptr);
    XtManageChild(form);
    XmMainWindowSetAreas(main, nullptr, nullptr, nullptr, nullptr, form);
    Widget line = create_statusline(main);
    XtVaSetValues(main, XmNmessageWindow, line, nullptr);
    toggle_statusline();
    XtManageChild(main);
    XtRealizeWidget(top);

    globals.page.w = page_width;
    globals.page.h = page_height;
    Dimension cw = 0, ch = 0;
    XtVaGetValues(globals.widgets.clip_widget, XmNwidth, &cw, XmNheight, &ch, nullptr);
    page_win.width = cw;
    page_win.height = ch;
}

// Whose XtAppAddTimeOut the program calls: the toolkit's runs its timers
// only from the toolkit's own wait, which this event loop does not use.
bool own_timers() {
    Dl_info info{};
    void *address = reinterpret_cast<void *>(&XtAppAddTimeOut);
    return dladdr(address, &info) == 0 || info.dli_fname == nullptr || std::strstr(info.dli_fname, "libXt") == nullptr;
}

} // namespace

int main(int argc, char **argv) {
    init_global_state();
    globals.program_name = "pemu";
    resource.expert_mode = XPRT_SHOW_ALL;
    resource.hush_stdout = False;
    setup_sigalarm();
    globals.widgets.top_level =
        XtInitialize(const_cast<char *>("pemu"), const_cast<char *>("Pemu"), nullptr, 0, &argc, argv);
    G_app_context = XtWidgetToApplicationContext(globals.widgets.top_level);
    G_display = XtDisplay(globals.widgets.top_level);
    G_screen = XtScreen(globals.widgets.top_level);
    G_depth = static_cast<unsigned>(DefaultDepthOfScreen(G_screen));
    XtVaSetValues(globals.widgets.top_level, XmNtitle, "statusline-driver", nullptr);
    // The test clicks faster than a user; no click may count as a double
    // click, which selects a word instead of placing the insertion point.
    XtSetMultiClickTime(G_display, 1);
    build_window();
    statusline_history_move = report_move;
    setup_signal_handlers();
    watch_command_input<run_command>();
    answer(own_timers() ? "ready own-timers" : "ready toolkit-timers");
    for (;;)
        read_events(EV_GE_IDLE);
}
