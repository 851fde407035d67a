// Message popups: never modal, at most ten at a time; a caller that needs
// the answer continues in the popup's callbacks.
#include "gui/message-window.h"

#include <Xm/DialogS.h>
#include <Xm/MessageB.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/Xm.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/globals.h"
#include "base/messages.h"
#include "gui/x_util.h"

namespace {

// The dialog type of each message kind, in the order of message_kind.
const unsigned char dialog_types[] = {XmDIALOG_QUESTION, XmDIALOG_INFORMATION, XmDIALOG_INFORMATION,
                                      XmDIALOG_WARNING, XmDIALOG_ERROR};

// The size of the slot table. With all slots taken, a further message goes to standard error
// instead.
constexpr int MAX_POPUPS = 10;

// The state of one open popup. Its index in slots is the popup's identity: the box carries it in
// XmNuserData, the No button in its client data and the cancel key in its translation, so a slot
// must not move while its popup lives. make_popup takes the slot and stores the callbacks,
// build_popup adds the widgets, and close_popup or kill_message_window resets it for the next
// popup.
struct popup_slot {
    int in_use = 0;
    Widget shell = nullptr;
    Widget box = nullptr;
    message_pre_cb pre = nullptr;
    XtPointer pre_arg = nullptr;
    message_cb ok = nullptr;
    XtPointer ok_arg = nullptr;
    message_cb no = nullptr;
    XtPointer no_arg = nullptr;
    message_cb cancel = nullptr;
    XtPointer cancel_arg = nullptr;
};

popup_slot slots[MAX_POPUPS];
// Interned for the first popup and kept, since an atom stays the same for the whole display
// connection.
Atom wm_delete_window = None;

enum class close_kind { ok, no, cancel };

std::string vformat(const char *fmt, va_list args) {
    std::string text(128, '\0');
    for (;;) {
        va_list copy;
        // Formatting uses up a va_list and a second pass may be needed, so each pass works on a
        // copy.
        va_copy(copy, args);
        int n = std::vsnprintf(text.data(), text.size(), fmt, copy);
        va_end(copy);
        if (n < 0) {
            text.resize(text.size() + 128);
        } else if (static_cast<size_t>(n) >= text.size()) {
            // The result is the length the whole text needs: a message of 200 characters does not
            // fit the first 128, the buffer grows to 201 with room for the terminator, and the
            // next pass cuts it to 200.
            text.resize(static_cast<size_t>(n) + 1);
        } else {
            text.resize(static_cast<size_t>(n));
            return text;
        }
    }
}

bool valid_slot(int idx) { return idx >= 0 && idx < MAX_POPUPS; }

int slot_of_box(Widget box) {
    // Index 0 is a valid slot, so -1 and not null has to mean that no index was stored.
    XtPointer data = reinterpret_cast<XtPointer>(-1L);
    XtVaGetValues(box, XmNuserData, &data, nullptr);
    long idx = reinterpret_cast<long>(data);
    pemu_assert(idx != -1, "Couldn't get idx from XmNuserData!");
    return static_cast<int>(idx);
}

// The steps every close by the user shares: pre callback, the popup goes,
// then the button's own callback.
void close_popup(int idx, close_kind kind) {
    // A copy, because the slot is cleared before the button's callback and its argument are used.
    popup_slot slot = slots[idx];
    // Runs while the popup is still up and its slot still taken, whichever button was pressed.
    if (slot.pre)
        slot.pre(slot.shell, slot.pre_arg);
    XtPopdown(slot.shell);
    // During event dispatch Xt puts off the actual destruction until the dispatch ends, so a popup
    // can be closed from a callback of its own box.
    XtDestroyWidget(slot.shell);
    // Freed before the button's callback runs, so that a callback that opens the next popup finds
    // room even if ten were open.
    slots[idx] = popup_slot{};
    // Synchronise without discarding: queued Expose, property and selection
    // events still matter to the rest of the program.
    XSync(G_display, False);
    message_cb cb = kind == close_kind::ok ? slot.ok : kind == close_kind::no ? slot.no : slot.cancel;
    XtPointer arg = kind == close_kind::ok ? slot.ok_arg : kind == close_kind::no ? slot.no_arg : slot.cancel_arg;
    // A button without a callback just closes the popup.
    if (cb)
        cb(arg);
}

void ok_action(Widget box, XtPointer, XtPointer) {
    int idx = slot_of_box(box);
    pemu_assert(valid_slot(idx), "Invalid widget index in ok_action()");
    close_popup(idx, close_kind::ok);
}

void cancel_action(Widget box, XtPointer, XtPointer) {
    int idx = slot_of_box(box);
    pemu_assert(valid_slot(idx), "Invalid widget index in cancel_action()");
    close_popup(idx, close_kind::cancel);
}

// The index comes as client data because the widget here is the added push button, not the box
// that holds it in XmNuserData.
void no_action(Widget, XtPointer client, XtPointer) {
    int idx = static_cast<int>(reinterpret_cast<long>(client));
    if (valid_slot(idx) && slots[idx].in_use)
        close_popup(idx, close_kind::no);
}

// The window manager's close request arrives at the shell, so the box is looked up by the name
// build_popup gave it. Closing the window this way counts as Cancel, even in a popup that shows no
// Cancel button.
void wm_cancel_action(Widget shell, XtPointer, XtPointer) {
    Widget box = XtNameToWidget(shell, "dialog");
    pemu_assert(box != nullptr, "Couldn't get idx from XmNuserData!");
    cancel_action(box, nullptr, nullptr);
}

// The action behind the cancel key; its one parameter is the slot index that build_popup wrote
// into the translation.
void Act_close_popup_cancel(Widget, XEvent *, String *params, Cardinal *num_params) {
    if (num_params == nullptr || *num_params != 1 || params == nullptr) {
        pemu_warning("Wrong number of parameters in callback");
        return;
    }
    char *end = nullptr;
    long idx = std::strtol(params[0], &end, 10);
    // strtol leaves end at the start if there are no digits. A number without an open popup is
    // ignored without a warning.
    if (end == params[0] || !valid_slot(static_cast<int>(idx)) || !slots[idx].in_use)
        return;
    close_popup(static_cast<int>(idx), close_kind::cancel);
}

XtActionsRec popup_actions[] = {{const_cast<char *>("close-popup-cancel"), Act_close_popup_cancel}};

// What a popup shows beside its message: place, help text, buttons and
// their callbacks. Null labels and callbacks mean none.
struct popup_request {
    int x = 0, y = 0;
    Widget beside = nullptr; // placed next to this shell instead of at x, y
    const char *help = nullptr;
    message_pre_cb pre = nullptr;
    XtPointer pre_arg = nullptr;
    // Null keeps the OK button under its default label; unlike the other buttons, it is not left
    // out.
    const char *ok_label = nullptr;
    message_cb ok_cb = nullptr;
    XtPointer ok_arg = nullptr;
    const char *no_label = nullptr;
    message_cb no_cb = nullptr;
    XtPointer no_arg = nullptr;
    const char *cancel_label = nullptr;
    message_cb cancel_cb = nullptr;
    XtPointer cancel_arg = nullptr;
};

// Declared ahead because the popups call each other in a circle: make_popup calls build_popup,
// which installs show_help, which makes another popup.
Widget make_popup(Widget parent, message_kind kind, const std::string &message, const popup_request &req);

// The help text is a popup of its own and takes a slot of its own; the empty request leaves it
// with just the OK button. The text arrives as the bare pointer given to build_popup, so it must
// live as long as the popup offering it.
void show_help(Widget button, XtPointer client, XtPointer) {
    Widget parent = get_matching_parent(button, globals.widgets.top_level, {"message_popup"});
    make_popup(parent, MSG_HELP, static_cast<const char *>(client), popup_request{});
}

// Turns each newline into a line break of the compound string, which the breaks set by
// break_message_lines depend on. The caller frees the result.
XmString multiline_string(const std::string &text) {
    return XmStringCreateLtoR(const_cast<char *>(text.c_str()), const_cast<char *>(XmFONTLIST_DEFAULT_TAG));
}

void set_button_label(Widget button, const char *label) {
    XmString s = XmStringCreateLocalized(const_cast<char *>(label));
    XtVaSetValues(button, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

// Makes the widgets for a slot already taken, without showing them: make_popup still has to set
// the title, type and text. The main window's widget must exist, though it need not be realized.
Widget build_popup(Widget parent, int idx, const char *help, const char *ok_label, const char *no_label,
                   const char *cancel_label) {
    XtAppAddActions(G_app_context, popup_actions, XtNumber(popup_actions));
    Widget shell;
    // An unrealized main window has no window yet that a transient dialog could belong to, so the
    // popup then gets an application shell of its own.
    if (XtIsRealized(globals.widgets.top_level)) {
        // With XmDO_NOTHING the close request is left to wm_cancel_action. Motif's default for a
        // dialog shell would only unmap it, and the slot would stay taken.
        shell = XtVaCreatePopupShell("message_popup", xmDialogShellWidgetClass, parent, XmNdeleteResponse,
                                     XmDO_NOTHING, XtNtransientFor, parent, XtNmappedWhenManaged, False, nullptr);
    } else {
        // The main window's -geometry ("pemu.geometry") names this shell too:
        // a popup takes the size of its message, not of the main window.
        shell = XtVaAppCreateShell("pemu", "Pemu", applicationShellWidgetClass, G_display, XmNdeleteResponse,
                                   XmDO_NOTHING, XtNgeometry, nullptr, nullptr);
    }
    if (wm_delete_window == None)
        wm_delete_window = XmInternAtom(G_display, const_cast<char *>("WM_DELETE_WINDOW"), False);
    XmAddWMProtocolCallback(shell, wm_delete_window, wm_cancel_action, nullptr);

    char translations[64];
    // For slot 3 the second line reads "<Key>osfCancel:close-popup-cancel(3)". With a one-digit
    // index the text takes 46 characters, which fits the buffer; a longer action name or more
    // slots must still fit.
    std::snprintf(translations, sizeof translations, "#override\n<Key>osfCancel:close-popup-cancel(%d)", idx);
    Widget box = XtVaCreateWidget("dialog", xmMessageBoxWidgetClass, shell, XmNtraversalOn, True,
                                  XmNhighlightOnEnter, True, XmNuserData, reinterpret_cast<XtPointer>(long{idx}),
                                  nullptr);
    XtOverrideTranslations(box, XtParseTranslationTable(translations));
    XtAddCallback(box, XmNokCallback, ok_action, nullptr);
    if (no_label != nullptr) {
        Widget no_button = XtVaCreateManagedWidget("no_button", xmPushButtonWidgetClass, box, nullptr);
        set_button_label(no_button, no_label);
        XtAddCallback(no_button, XmNactivateCallback, no_action, reinterpret_cast<XtPointer>(long{idx}));
    }
    Widget cancel_button = XmMessageBoxGetChild(box, XmDIALOG_CANCEL_BUTTON);
    // Without a label the button goes, but the cancel key and the window manager's close still end
    // in close_popup with the cancel kind.
    if (cancel_label != nullptr) {
        set_button_label(cancel_button, cancel_label);
        XtAddCallback(box, XmNcancelCallback, cancel_action, nullptr);
    } else {
        XtUnmanageChild(cancel_button);
    }
    Widget ok_button = XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON);
    // Lets accelerators defined for the OK button work from the box as well.
    XtInstallAccelerators(box, ok_button);
    if (help != nullptr)
        XtAddCallback(box, XmNhelpCallback, show_help, const_cast<char *>(help));
    else
        XtUnmanageChild(XmMessageBoxGetChild(box, XmDIALOG_HELP_BUTTON));
    if (ok_label != nullptr)
        set_button_label(ok_button, ok_label);
    // Sets just the widgets; make_popup has already stored the callbacks in this slot, and they
    // must survive.
    slots[idx].shell = shell;
    slots[idx].box = box;
    return shell;
}

// Every popup passes through here. Null means that the message went to standard error instead; no
// slot is taken then and none of the request's callbacks will run.
Widget make_popup(Widget parent, message_kind kind, const std::string &message, const popup_request &req) {
    // As unsigned, a negative kind becomes a large number and fails the same test.
    pemu_assert(static_cast<unsigned>(kind) < (sizeof dialog_types / sizeof dialog_types[0]),
                "too few elements in dialog_types");
    const char *title = message_title(kind);
    debug_line(DBG_GUI, "popup: %s: %s", title, message.c_str());
    if (globals.widgets.top_level == nullptr) {
        message_to_stderr(title, message, req.help);
        return nullptr;
    }
    int idx = 0;
    while (idx < MAX_POPUPS && slots[idx].in_use)
        ++idx;
    if (idx == MAX_POPUPS) {
        std::fprintf(stderr, "%s:\n%s", title, message.c_str());
        return nullptr;
    }
    // Marks the slot as taken before any widget is made; shell and box stay null until build_popup
    // fills them in.
    slots[idx] = popup_slot{.in_use = 1,
                            .pre = req.pre,
                            .pre_arg = req.pre_arg,
                            .ok = req.ok_cb,
                            .ok_arg = req.ok_arg,
                            .no = req.no_cb,
                            .no_arg = req.no_arg,
                            .cancel = req.cancel_cb,
                            .cancel_arg = req.cancel_arg};
    if (parent == nullptr)
        parent = globals.widgets.top_level;
    Widget shell = build_popup(parent, idx, req.help, req.ok_label, req.no_label, req.cancel_label);
    Widget box = slots[idx].box;
    XtVaSetValues(shell, XmNtitle, title, nullptr);
    XtVaSetValues(box, XmNdialogType, dialog_types[kind], nullptr);
    // The lines are broken in a copy for the box; the debug line above shows the message as it
    // came.
    std::string text = message;
    break_message_lines(text);
    XmString s = multiline_string(text);
    XtVaSetValues(box, XmNmessageString, s, XmNtraversalOn, True, XmNhighlightOnEnter, True, nullptr);
    XmStringFree(s);
    // Managing the child of a Motif dialog shell would normally bring the dialog on screen. That
    // shell was made with XtNmappedWhenManaged off, so it can still be placed before XtPopup shows
    // it.
    XtManageChild(box);
    // A shell to stand beside wins over coordinates. These count only if both are positive;
    // otherwise the place is left to the toolkit and the window manager.
    if (req.beside != nullptr)
        place_beside(shell, req.beside);
    else if (req.x > 0 && req.y > 0)
        move_widget(shell, req.x, req.y);
    XtPopup(shell, XtGrabNone);
    return shell;
}

} // namespace

// Breaks long lines by turning blanks into newlines in place, so the length never changes. Once
// col is past 60, the nearer blank around position i is taken. With five-letter words the first
// search comes at i = 62, in the word from 60 to 64: two characters lie on either side, and the
// tie goes forward, so the blank at 65 becomes the newline. Had the word run on to a blank at 70,
// seven against two would have chosen the blank at 59.
void break_message_lines(std::string &text) {
    // isspace is undefined for negative values, which bytes above 127 have where char is signed.
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    // Signed, because the backward search below runs down to -1 when it finds no blank.
    const long len = static_cast<long>(text.size());
    int col = 0;
    for (long i = 1; i < len; ++i) {
        char c = text[static_cast<size_t>(i)];
        if (c == '\n') {
            col = 1;
            continue;
        }
        if (col <= 60) {
            ++col;
            continue;
        }
        long j = i - 1;
        while (j >= 0 && !blank(text[static_cast<size_t>(j)]))
            --j;
        long back_len = i - 1 - j;
        bool back_found = j >= 0;
        long k = i + 1;
        while (k < len && !blank(text[static_cast<size_t>(k)]))
            ++k;
        bool fwd_found = k < len;
        // Reaching the end of the text counts as one more character, which tips a tie towards the
        // blank behind, as there is none ahead to break at.
        long fwd_len = k - (i + 1) + (fwd_found ? 0 : 1);
        if (fwd_len > back_len && back_found) {
            text[static_cast<size_t>(j)] = '\n';
            col = 1;
        } else if (fwd_found) {
            // Of several blanks in a row the last becomes the newline, so that the next line
            // starts with a word and not with spaces.
            long m = k;
            while (m + 1 < len && blank(text[static_cast<size_t>(m + 1)]))
                ++m;
            text[static_cast<size_t>(m)] = '\n';
            col = 1;
        } else {
            // Either there is no blank behind, or the rest of the text is no longer than the piece
            // since the last blank. The line runs on, col stays above 60, and the next character
            // tries again.
            ++col;
        }
    }
}

namespace {

// Formats the message for the variadic functions below; va_start and va_end stay with the caller.
Widget vshow(Widget parent, message_kind kind, const popup_request &req, const char *fmt, va_list args) {
    return make_popup(parent, kind, vformat(fmt, args), req);
}

popup_request message_request(int x, int y, const char *help) {
    popup_request req;
    req.x = x;
    req.y = y;
    req.help = help;
    return req;
}

// A popup with OK and Cancel and no third button; show_choice3 adds that one to the finished
// request.
popup_request choice_request(int x, int y, const char *help, message_pre_cb pre, XtPointer pre_arg,
                             const char *ok_label, message_cb ok_cb, XtPointer ok_arg, const char *cancel_label,
                             message_cb cancel_cb, XtPointer cancel_arg) {
    popup_request req = message_request(x, y, help);
    req.pre = pre;
    req.pre_arg = pre_arg;
    req.ok_label = ok_label;
    req.ok_cb = ok_cb;
    req.ok_arg = ok_arg;
    req.cancel_label = cancel_label;
    req.cancel_cb = cancel_cb;
    req.cancel_arg = cancel_arg;
    return req;
}

} // namespace

Widget show_message(Widget parent, message_kind kind, const char *help, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Widget w = vshow(parent, kind, message_request(0, 0, help), fmt, args);
    va_end(args);
    return w;
}

// The size does not change the popup.
Widget show_message_sized(Widget parent, int, message_kind kind, const char *help, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Widget w = vshow(parent, kind, message_request(0, 0, help), fmt, args);
    va_end(args);
    return w;
}

// The place is used only if x and y are both above zero; with (0, 40) the popup appears as if none
// were given.
Widget show_message_at(Widget parent, message_kind kind, int x, int y, const char *help, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Widget w = vshow(parent, kind, message_request(x, y, help), fmt, args);
    va_end(args);
    return w;
}

// Returns at once, before the user has answered; the answer arrives through ok_cb or cancel_cb. A
// null result means no popup came up and neither will be called.
Widget show_choice(Widget parent, message_kind kind, const char *help, message_pre_cb pre, XtPointer pre_arg,
                   const char *ok_label, message_cb ok_cb, XtPointer ok_arg, const char *cancel_label,
                   message_cb cancel_cb, XtPointer cancel_arg, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Widget w = vshow(parent, kind,
                     choice_request(0, 0, help, pre, pre_arg, ok_label, ok_cb, ok_arg, cancel_label, cancel_cb,
                                    cancel_arg),
                     fmt, args);
    va_end(args);
    return w;
}

// The pre callback runs before any of the three answers. A null no_label leaves out the middle
// button, and no_cb is then not reached.
Widget show_choice3(Widget parent, message_kind kind, const char *help, message_pre_cb pre, XtPointer pre_arg,
                    const char *ok_label, message_cb ok_cb, XtPointer ok_arg, const char *no_label,
                    message_cb no_cb, XtPointer no_arg, const char *cancel_label, message_cb cancel_cb,
                    XtPointer cancel_arg, const char *fmt, ...) {
    popup_request req =
        choice_request(0, 0, help, pre, pre_arg, ok_label, ok_cb, ok_arg, cancel_label, cancel_cb, cancel_arg);
    req.no_label = no_label;
    req.no_cb = no_cb;
    req.no_arg = no_arg;
    va_list args;
    va_start(args, fmt);
    Widget w = vshow(parent, kind, req, fmt, args);
    va_end(args);
    return w;
}

// The size does not change the popup.
Widget show_choice_sized(Widget parent, int, message_kind kind, const char *help, message_pre_cb pre,
                         XtPointer pre_arg, const char *ok_label, message_cb ok_cb, XtPointer ok_arg,
                         const char *cancel_label, message_cb cancel_cb, XtPointer cancel_arg, const char *fmt,
                         ...) {
    va_list args;
    va_start(args, fmt);
    Widget w = vshow(parent, kind,
                     choice_request(0, 0, help, pre, pre_arg, ok_label, ok_cb, ok_arg, cancel_label, cancel_cb,
                                    cancel_arg),
                     fmt, args);
    va_end(args);
    return w;
}

Widget show_choice_at(Widget parent, message_kind kind, int x, int y, const char *help, message_pre_cb pre,
                      XtPointer pre_arg, const char *ok_label, message_cb ok_cb, XtPointer ok_arg,
                      const char *cancel_label, message_cb cancel_cb, XtPointer cancel_arg, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Widget w = vshow(parent, kind,
                     choice_request(x, y, help, pre, pre_arg, ok_label, ok_cb, ok_arg, cancel_label, cancel_cb,
                                    cancel_arg),
                     fmt, args);
    va_end(args);
    return w;
}

// The text is shown as it stands, not used as a format. The anchor serves both as parent and as
// the shell to stand beside.
Widget show_message_beside(Widget anchor, message_kind kind, const std::string &text) {
    popup_request req = message_request(0, 0, nullptr);
    req.beside = anchor;
    return make_popup(anchor, kind, text, req);
}

// Both callbacks get the same arg, so they tell the answers apart only by which of them is called.
Widget show_choice_beside(Widget anchor, message_kind kind, const std::string &text, const char *ok_label,
                          message_cb ok_cb, const char *cancel_label, message_cb cancel_cb, XtPointer arg) {
    popup_request req = choice_request(0, 0, nullptr, nullptr, nullptr, ok_label, ok_cb, arg, cancel_label,
                                       cancel_cb, arg);
    req.beside = anchor;
    return make_popup(anchor, kind, text, req);
}

// Closes the popup for the program, not the user: unlike close_popup, it runs neither the pre
// callback nor a button's.
Boolean kill_message_window(Widget popup) {
    if (popup == nullptr)
        return False;
    for (popup_slot &slot : slots) {
        // The pointer is compared with the open slots before XtIsRealized looks into the widget. A
        // popup the user has already closed has left its slot, so its stale pointer matches
        // nothing and the result is False.
        if (slot.in_use && slot.shell == popup && XtIsRealized(popup)) {
            slot = popup_slot{};
            XtPopdown(popup);
            XtDestroyWidget(popup);
            XSync(G_display, False);
            return True;
        }
    }
    return False;
}

Boolean raise_message_window(Widget popup) {
    for (popup_slot &slot : slots) {
        // As in kill_message_window, the widget is touched only after its pointer has matched a
        // slot in use.
        if (popup != nullptr && slot.in_use && slot.shell == popup && XtIsRealized(popup)) {
            XRaiseWindow(G_display, XtWindow(popup));
            return True;
        }
    }
    return False;
}

// True if at least one popup was raised. They are raised in slot order, so the one in the highest
// slot ends on top.
Boolean raise_message_windows() {
    Boolean raised = False;
    for (popup_slot &slot : slots) {
        if (slot.in_use && slot.shell != nullptr && XtIsRealized(slot.shell)) {
            XRaiseWindow(G_display, XtWindow(slot.shell));
            raised = True;
        }
    }
    return raised;
}

namespace {

void popup_from_below(Widget parent, message_kind kind, const char *help, const std::string &text) {
    // The text goes in as an argument and not as the format, so a percent sign in it is shown as
    // it is.
    show_message(parent, kind, help, "%s", text.c_str());
}

// Cancel has a label but no callback, so it just closes the question and the program goes on. The
// two exit procedures are read when the question is asked, so they may be set after
// install_popup_notices.
void ask_about_preferences(const char *question) {
    show_choice3(globals.widgets.top_level, MSG_QUESTION, nullptr, nullptr, nullptr, "Save and Exit",
                 exit_procs.save_and_exit, nullptr, "Exit, don't Save", exit_procs.exit_without_saving, nullptr,
                 "Cancel", nullptr, nullptr, "%s", question);
}

} // namespace

void install_popup_notices() {
    notice_procs.popup = popup_from_below;
    exit_procs.ask_about_preferences = ask_about_preferences;
}
