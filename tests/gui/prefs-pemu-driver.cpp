// The whole viewer with a command input for the preferences dialog: the
// test presses, ticks and types into its widgets by name, as a user would,
// and reads back what they show and what is pending. Reports go to standard
// output, each line starting "drv ".
//
//   press PATH            a push, drawn or option-menu item button
//   choose COMBO LABEL    the item of an option menu labelled LABEL
//   press-cell N          the N-th cell of the colour matrix (from 0)
//   toggle PATH           flips a toggle button (its callbacks run)
//   type PATH TEXT...     the text of a text field (its callbacks run)
//   activate PATH         Return in a text field
//   slide PATH N          moves a scale to N as a drag does
//   where PATH            "drv where X Y": the middle of PATH on the screen
//   get PATH              "drv get PATH VALUE": state, text, value, colour
//   pending / prefs       the pending or the committed database, "drv end"
//   resource NAME         a few fields of the resource record
//   exit                  the orderly exit (pemu_exit(0))
//   close-shell PATH      the window manager's close of PATH's shell
//   repaint PATH          an Expose of PATH's window from the server
//   destroy PATH          destroys PATH's shell, as closing a popup does
//   labels WINDOW         what the shell with that window shows as text: a
//                         "drv label X Y W H TX TY TW TH WIN TEXT" line for
//                         each label, button and toggle in view (X Y W H on
//                         the screen; TX TY TW TH where its text goes, from
//                         the widget's corner; WIN the window it is drawn
//                         in), "drv item X Y W H TW TEXT" for each list item
//                         in view (TW the text's width), then "drv end"
// Started through a link named pemu, so that the viewer's resources apply.
// PATH is a widget name or a dotted path below any shell of the program.
#include "tests/gui/driver-input.h"

#define main pemu_main
#include "frame/main.cpp"
#undef main

#include <X11/IntrinsicP.h>
#include <Xm/DrawnB.h>
#include <Xm/LabelGP.h>
#include <Xm/LabelP.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Scale.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <sstream>

#include "base/resources.h"
#include "gui/color-chooser.h"
#include "gui/message-window.h"
#include "gui/prefs-dialog.h"
#include "gui/x_util.h"
#include "services/hypertex.h"
#include "services/preferences.h"

namespace {

void say(const std::string &text) {
    std::printf("drv %s\n", text.c_str());
    std::fflush(stdout);
}

// Shells of the top level, newest first, so that a popup made later (the
// question, a prompt) wins over the dialog for a name both have.
Widget find_widget(const std::string &path) {
    std::string pattern = "*" + path;
    Widget top = globals.widgets.top_level;
    for (Cardinal i = top->core.num_popups; i-- > 0;) {
        Widget shell = top->core.popup_list[i];
        if (Widget w = XtNameToWidget(shell, pattern.c_str()))
            return w;
        for (Cardinal j = shell->core.num_popups; j-- > 0;)
            if (Widget w = XtNameToWidget(shell->core.popup_list[j], pattern.c_str()))
                return w;
    }
    return XtNameToWidget(top, pattern.c_str());
}

std::string color_text(Pixel pixel) {
    XColor c{};
    c.pixel = pixel;
    XQueryColor(G_display, G_colormap, &c);
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%.2x%.2x%.2x", c.red >> 8, c.green >> 8, c.blue >> 8);
    return buf;
}

std::string value_of(Widget w) {
    if (XmIsToggleButton(w))
        return XmToggleButtonGetState(w) ? "1" : "0";
    if (XmIsTextField(w)) {
        char *t = XmTextFieldGetString(w);
        std::string s = t ? t : "";
        XtFree(t);
        return s;
    }
    if (XmIsScale(w)) {
        int v = 0;
        XmScaleGetValue(w, &v);
        return std::to_string(v);
    }
    if (XmIsRowColumn(w)) {
        Widget item = nullptr;
        XtVaGetValues(w, XmNmenuHistory, &item, nullptr);
        return item ? label_text(item) : "(none)";
    }
    Pixel bg = 0;
    XtVaGetValues(w, XmNbackground, &bg, nullptr);
    std::string managed = XtIsManaged(w) ? " managed" : " unmanaged";
    return color_text(bg) + managed;
}

std::string one_line(std::string text) {
    for (size_t p; (p = text.find('\n')) != std::string::npos;)
        text.replace(p, 1, "\\n");
    return text;
}

// The text parts of a compound string; its line breaks come out as newlines.
std::string xm_text(XmString s) {
    std::string text;
    _XmStringContext context = nullptr;
    if (s == nullptr || !XmStringInitContext(&context, s))
        return text;
    unsigned int length = 0;
    XtPointer value = nullptr;
    for (XmStringComponentType type; (type = XmStringGetNextTriple(context, &length, &value)) !=
                                     XmSTRING_COMPONENT_END;) {
        if (type == XmSTRING_COMPONENT_TEXT || type == XmSTRING_COMPONENT_LOCALE_TEXT ||
            type == XmSTRING_COMPONENT_WIDECHAR_TEXT)
            text.append(static_cast<const char *>(value), length);
        else if (type == XmSTRING_COMPONENT_SEPARATOR)
            text += '\n';
        XtFree(static_cast<char *>(value));
        value = nullptr;
    }
    XmStringFreeContext(context);
    return text;
}

void report_label(Widget w) {
    unsigned char type = XmSTRING;
    XmString s = nullptr;
    XtVaGetValues(w, XmNlabelType, &type, XmNlabelString, &s, nullptr);
    std::string text = xm_text(s);
    XmStringFree(s);
    if (type != XmSTRING || text.empty())
        return;
    XRectangle r = XmIsLabel(w) ? reinterpret_cast<XmLabelWidget>(w)->label.TextRect : LabG_TextRect(w);
    Position x = 0, y = 0;
    XtTranslateCoords(w, 0, 0, &x, &y);
    Dimension wd = 0, ht = 0;
    XtVaGetValues(w, XmNwidth, &wd, XmNheight, &ht, nullptr);
    char buf[160];
    std::snprintf(buf, sizeof buf, "label %d %d %d %d %d %d %d %d %lu ", x, y, wd, ht, r.x, r.y, r.width, r.height,
                  XtWindowOfObject(w));
    say(buf + one_line(text));
}

void report_list_items(Widget list) {
    XmStringTable items = nullptr;
    int count = 0;
    XmRenderTable table = nullptr;
    XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, XmNrenderTable, &table, nullptr);
    for (int i = 0; i < count; i++) {
        Position x = 0, y = 0;
        Dimension wd = 0, ht = 0;
        if (!XmListPosToBounds(list, i + 1, &x, &y, &wd, &ht))
            continue;
        Position rx = 0, ry = 0;
        XtTranslateCoords(list, x, y, &rx, &ry);
        char buf[128];
        std::snprintf(buf, sizeof buf, "item %d %d %d %d %d ", rx, ry, wd, ht, XmStringWidth(table, items[i]));
        say(buf + one_line(xm_text(items[i])));
    }
}

// Only what is managed under managed parents is in view.
void report_texts(Widget w) {
    if (!XtIsManaged(w) && !XtIsShell(w))
        return;
    if (XmIsLabel(w) || XmIsLabelGadget(w))
        report_label(w);
    if (XmIsList(w))
        report_list_items(w);
    if (XtIsComposite(w)) {
        CompositeWidget c = reinterpret_cast<CompositeWidget>(w);
        for (Cardinal i = 0; i < c->composite.num_children; i++)
            report_texts(c->composite.children[i]);
    }
}

Widget shell_of_window(Widget shell, Window win) {
    if (XtIsRealized(shell) && XtWindow(shell) == win)
        return shell;
    for (Cardinal i = 0; i < shell->core.num_popups; i++)
        if (Widget found = shell_of_window(shell->core.popup_list[i], win))
            return found;
    return nullptr;
}

void report_shell_texts(const std::string &window) {
    Window win = std::strtoul(window.c_str(), nullptr, 0);
    Widget top = globals.widgets.top_level;
    Widget shell = shell_of_window(top, win);
    // Start-up popups are shells of their own, outside the main window's.
    if (shell == nullptr)
        if (Widget w = XtWindowToWidget(G_display, win); w != nullptr && XtIsShell(w))
            shell = w;
    if (shell != nullptr)
        report_texts(shell);
    say("end");
}

void list_entries(XrmDatabase db) {
    for (const auto &[name, value] : preference_entries(db))
        say("entry " + name + ": " + one_line(value));
    say("end");
}

void report_resource(const std::string &name) {
    char buf[256];
    if (name == "gamma")
        std::snprintf(buf, sizeof buf, "%f", resource.gamma);
    else if (name == "expertMode")
        std::snprintf(buf, sizeof buf, "%d", resource.expert_mode);
    else if (name == "waitPeriod")
        std::snprintf(buf, sizeof buf, "%d", resource.tooltips_wait_period);
    else if (name == "showTooltips")
        std::snprintf(buf, sizeof buf, "%d", resource.show_tooltips ? 1 : 0);
    else if (name == "paper")
        std::snprintf(buf, sizeof buf, "%s", resource.paper ? resource.paper : "(null)");
    else if (name == "wwwBrowser")
        std::snprintf(buf, sizeof buf, "%s", resource.browser ? resource.browser : "(null)");
    else if (name == "shrink")
        std::snprintf(buf, sizeof buf, "%d", current_win.shrinkfactor);
    else if (name == "foreground")
        std::snprintf(buf, sizeof buf, "%s", color_text(resource.fore_Pixel).c_str());
    else if (name == "visitedLinkSpecial")
        std::snprintf(buf, sizeof buf, "%s", visited_link_color_special.c_str());
    else if (name == "visitedLinkGC")
        std::snprintf(buf, sizeof buf, "%p", static_cast<void *>(globals.gc.visited_linkcolor));
    else if (name == "matchInverted")
        std::snprintf(buf, sizeof buf, "%d", resource.match_inverted ? 1 : 0);
    else
        std::snprintf(buf, sizeof buf, "?");
    say("resource " + name + " " + buf);
}

void run_command(const std::string &line) {
    std::istringstream in(line);
    std::string cmd, path, rest;
    in >> cmd;
    std::getline(in, rest);
    if (!rest.empty() && rest[0] == ' ')
        rest.erase(0, 1);
    // Only "type" and "slide" have a value after the path; other paths may
    // hold blanks ("Show Toolbar").
    if (cmd == "type" || cmd == "slide" || cmd == "choose" || cmd == "press-cell") {
        size_t blank = rest.find(' ');
        path = rest.substr(0, blank);
        rest = blank == std::string::npos ? "" : rest.substr(blank + 1);
    } else {
        path = rest;
    }
    if (cmd == "pending") {
        prefs_choice *choice = preferences_choice();
        list_entries(choice ? choice->db : nullptr);
        return;
    }
    if (cmd == "prefs") {
        list_entries(prefs_db);
        return;
    }
    if (cmd == "resource") {
        report_resource(path);
        return;
    }
    if (cmd == "labels") {
        report_shell_texts(path);
        return;
    }
    if (cmd == "exit") {
        say("exiting");
        pemu_exit(0);
        say("exit held");
        return;
    }
    Widget w = find_widget(path);
    if (w == nullptr) {
        say("nowidget " + path);
        return;
    }
    // Dialog buttons are gadgets: no display or window of their own.
    XEvent event{};
    event.xbutton.type = ButtonPress;
    event.xbutton.send_event = True;
    event.xbutton.button = 1;
    event.xbutton.display = XtDisplayOfObject(w);
    event.xbutton.window = XtWindowOfObject(w);
    if (cmd == "choose") {
        Widget pulldown = nullptr;
        XtVaGetValues(w, XmNsubMenuId, &pulldown, nullptr);
        WidgetList items = nullptr;
        Cardinal count = 0;
        if (pulldown != nullptr)
            XtVaGetValues(pulldown, XmNchildren, &items, XmNnumChildren, &count, nullptr);
        Widget item = nullptr;
        for (Cardinal i = 0; i < count && item == nullptr; i++)
            if (label_text(items[i]) == rest)
                item = items[i];
        if (item == nullptr) {
            say("nowidget " + rest);
            return;
        }
        // What choosing it does: the menu shows it, then its callbacks run.
        XtVaSetValues(w, XmNmenuHistory, item, nullptr);
        XmPushButtonCallbackStruct cbs{};
        cbs.reason = XmCR_ACTIVATE;
        cbs.event = &event;
        XtCallCallbacks(item, XmNactivateCallback, &cbs);
        say("done choose " + path);
        return;
    } else if (cmd == "press-cell") {
        WidgetList cells = nullptr;
        Cardinal count = 0;
        XtVaGetValues(w, XmNchildren, &cells, XmNnumChildren, &count, nullptr);
        size_t n = std::strtoul(rest.c_str(), nullptr, 10);
        if (n >= count) {
            say("nowidget cell");
            return;
        }
        w = cells[n];
        cmd = "press";
    }
    if (cmd == "press") {
        if (XmIsDrawnButton(w)) {
            XmDrawnButtonCallbackStruct cbs{};
            cbs.reason = XmCR_ACTIVATE;
            cbs.event = &event;
            XtCallCallbacks(w, XmNactivateCallback, &cbs);
        } else if (std::strcmp(XtName(w), "Help") == 0) {
            // A box's Help reaches its help callbacks through the toolkit's
            // help machinery, which a call from outside a click skips.
            XmAnyCallbackStruct cbs{};
            cbs.reason = XmCR_HELP;
            cbs.event = &event;
            XtCallCallbacks(XtParent(w), XmNhelpCallback, &cbs);
        } else {
            // The boxes hang their OK, Cancel and Help on the buttons'
            // activate lists: what a click ends in.
            XmPushButtonCallbackStruct cbs{};
            cbs.reason = XmCR_ACTIVATE;
            cbs.event = &event;
            XtCallCallbacks(w, XmNactivateCallback, &cbs);
        }
    } else if (cmd == "toggle") {
        XmToggleButtonSetState(w, !XmToggleButtonGetState(w), True);
    } else if (cmd == "type") {
        if (XmIsTextField(w))
            XmTextFieldSetString(w, const_cast<char *>(rest.c_str()));
        else
            XmTextSetString(w, const_cast<char *>(rest.c_str()));
    } else if (cmd == "activate") {
        XtCallActionProc(w, const_cast<char *>("activate"), &event, nullptr, 0);
    } else if (cmd == "slide") {
        XmScaleCallbackStruct cbs{};
        cbs.reason = XmCR_DRAG;
        cbs.value = std::atoi(rest.c_str());
        XmScaleSetValue(w, cbs.value);
        XtCallCallbacks(w, XmNdragCallback, &cbs);
    } else if (cmd == "where") {
        Position x = 0, y = 0;
        Dimension wd = 0, ht = 0;
        XtVaGetValues(w, XmNwidth, &wd, XmNheight, &ht, nullptr);
        XtTranslateCoords(w, static_cast<Position>(wd / 2), static_cast<Position>(ht / 2), &x, &y);
        say("where " + std::to_string(x) + " " + std::to_string(y));
        return;
    } else if (cmd == "get") {
        say("get " + path + " " + value_of(w));
        return;
    } else if (cmd == "close-shell") {
        // The window manager's close: the shell's WM_DELETE_WINDOW.
        Widget shell = w;
        while (shell != nullptr && !XtIsShell(shell))
            shell = XtParent(shell);
        XClientMessageEvent ev{};
        ev.type = ClientMessage;
        ev.display = G_display;
        ev.window = XtWindow(shell);
        ev.message_type = XInternAtom(G_display, "WM_PROTOCOLS", False);
        ev.format = 32;
        ev.data.l[0] = static_cast<long>(XInternAtom(G_display, "WM_DELETE_WINDOW", False));
        ev.data.l[1] = CurrentTime;
        XSendEvent(G_display, XtWindow(shell), False, NoEventMask, reinterpret_cast<XEvent *>(&ev));
        XFlush(G_display);
    } else if (cmd == "repaint") {
        // A real Expose from the server, as when a window above goes away.
        XClearArea(XtDisplayOfObject(w), XtWindowOfObject(w), 0, 0, 0, 0, True);
        XSync(XtDisplayOfObject(w), False);
    } else if (cmd == "destroy") {
        Widget shell = w;
        while (shell != nullptr && !XtIsShell(shell))
            shell = XtParent(shell);
        XtDestroyWidget(shell);
    }
    say("done " + cmd + " " + path);
}

// Commands run while the toolkit dispatches an event, as a click's
// callbacks do: widgets destroyed on the way go only once it has finished.
std::vector<std::string> queued;
Atom command_atom = None;

void queue_command(const std::string &line) {
    Widget top = globals.widgets.top_level;
    if (top == nullptr || !XtIsRealized(top)) {
        say("not ready");
        return;
    }
    queued.push_back(line);
    XClientMessageEvent ev{};
    ev.type = ClientMessage;
    ev.display = XtDisplay(top);
    ev.window = XtWindow(top);
    ev.message_type = command_atom;
    ev.format = 32;
    XSendEvent(XtDisplay(top), XtWindow(top), False, NoEventMask, reinterpret_cast<XEvent *>(&ev));
    XFlush(XtDisplay(top));
}

void run_queued(Widget, XtPointer, XEvent *event, Boolean *) {
    if (event->type != ClientMessage || event->xclient.message_type != command_atom || queued.empty())
        return;
    std::string line = queued.front();
    queued.erase(queued.begin());
    run_command(line);
}

void hook_commands(const std::string &line) {
    static bool hooked = false;
    Widget top = globals.widgets.top_level;
    if (!hooked && top != nullptr && XtIsRealized(top)) {
        command_atom = XInternAtom(XtDisplay(top), "PEMU_TEST_COMMAND", False);
        XtAddEventHandler(top, NoEventMask, True, run_queued, nullptr);
        hooked = true;
    }
    queue_command(line);
}

} // namespace

int main(int argc, char **argv) {
    watch_command_input<hook_commands>();
    return pemu_main(argc, argv);
}
