// The print log window.
#include "gui/print-log-window.h"

#include <Xm/DialogS.h>
#include <Xm/Form.h>
#include <Xm/PanedW.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <cwchar>

#include "base/globals.h"
#include "base/messages.h"
#include "base/resources.h"
#include "gui/x_util.h"

namespace {

// These stay null until build_window makes the one window. Later jobs reuse it: printlog_popdown
// hides the window and leaves the widgets in place.
Widget shell = nullptr, text = nullptr, keep_toggle = nullptr, close_button = nullptr, cancel_button = nullptr;
// Set by printlog_popup and cleared by printlog_popdown. printlog_raise needs it because a
// non-null shell says that the window was built, not that it is on screen.
bool popped_up = false;
// The start of a character that the last read cut in two.
std::string held_back;

// The current job's procedures. The widgets are given the addresses of these slots, not their
// contents, so printlog_create can store new procedures for the next job without touching the
// callback lists.
print_log_proc g_close_callback = nullptr, g_cancel_callback = nullptr, g_destroy_callback = nullptr;
print_log_proc g_keep_callback = nullptr;

// For the keyboard actions. The procedure gets null for widget, client data and call data, so it
// must not rely on them. printlog_create must have filled the slot before.
void call(print_log_proc proc) {
    pemu_assert(proc != nullptr, "Callback not initialized");
    proc(nullptr, nullptr, nullptr);
}

void Act_printlog_close(Widget, XEvent *, String *, Cardinal *) { call(g_close_callback); }
void Act_printlog_cancel(Widget, XEvent *, String *, Cardinal *) { call(g_cancel_callback); }
void Act_printlog_destroy(Widget, XEvent *, String *, Cardinal *) { call(g_destroy_callback); }
// A set toggle lets an unforced printlog_popdown close the window, so keeping the window means
// clearing the toggle. The last False leaves out the value-changed callback, so g_keep_callback
// does not run for this change.
void Act_printlog_keep(Widget, XEvent *, String *, Cardinal *) {
    if (keep_toggle != nullptr)
        XmToggleButtonSetState(keep_toggle, False, False);
}
void Act_printlog_unkeep(Widget, XEvent *, String *, Cardinal *) {
    if (keep_toggle != nullptr)
        XmToggleButtonSetState(keep_toggle, True, False);
}

// The translation tables in build_window and printlog_popup refer to these names; a name changed
// here must be changed there too, or its key stops working.
XtActionsRec printlog_actions[] = {
    {const_cast<String>("printlogIntClose"), Act_printlog_close},
    {const_cast<String>("printlogIntKeep"), Act_printlog_keep},
    {const_cast<String>("printlogIntUnkeep"), Act_printlog_unkeep},
    {const_cast<String>("printlogIntCancel"), Act_printlog_cancel},
    {const_cast<String>("WM_destroy"), Act_printlog_destroy},
};

// The buttons and the toggle call the job's procedure stored in the slot
// they were given.
void forward_cb(Widget w, XtPointer slot, XtPointer call_data) {
    // slot is the address of one of the g_ variables and is read when the event arrives, so a
    // procedure stored by a later printlog_create takes effect. The procedure gets null as its
    // client data.
    print_log_proc proc = *static_cast<print_log_proc *>(slot);
    pemu_assert(proc != nullptr, "Callback not initialized");
    proc(w, nullptr, call_data);
}

void build_window(const char *title, const char *keep_label) {
    // Mapping is off so that the window stays unseen until printlog_popup has centred it. With
    // XmDO_NOTHING Motif itself does nothing on a close request from the window manager; the
    // request goes to g_destroy_callback below.
    shell = XtVaCreatePopupShell("printlog", xmDialogShellWidgetClass, globals.widgets.top_level, XmNtitle, title,
                                 XmNmappedWhenManaged, False, XmNdeleteResponse, XmDO_NOTHING, nullptr);
    Atom wm_delete = XmInternAtom(XtDisplay(shell), const_cast<char *>("WM_DELETE_WINDOW"), False);
    XmAddWMProtocolCallback(shell, wm_delete, forward_cb, &g_destroy_callback);

    Widget pane = XtVaCreateWidget("printlog_pane", xmPanedWindowWidgetClass, shell, XmNsashWidth, 1,
                                   XmNsashHeight, 1, nullptr);
    Widget form = XtVaCreateWidget("form", xmFormWidgetClass, pane, XmNhorizontalSpacing, 4, XmNverticalSpacing,
                                   4, nullptr);
    Arg args[12];
    Cardinal n = 0;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); n++;
    XtSetArg(args[n], XmNeditable, False); n++;
    XtSetArg(args[n], XmNrows, 24); n++;
    XtSetArg(args[n], XmNcolumns, 80); n++;
    XtSetArg(args[n], XmNtopAttachment, XmATTACH_FORM); n++;
    XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM); n++;
    XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM); n++;
    text = XmCreateScrolledText(form, const_cast<char *>("text"), args, n);
    XtManageChild(text);

    XmString label = XmStringCreateLocalized(const_cast<char *>(keep_label));
    // The printing unit makes the hang times negative when the user wants
    // the log to stay.
    Boolean keep = resource.dvips_hang > 0 && resource.dvips_fail_hang > 0;
    // The toggle hangs below XtParent(text) because XmCreateScrolledText returns the inner text
    // widget. The form's child is the scrolled window around it, and an attachment has to name a
    // child of the same form.
    keep_toggle = XtVaCreateManagedWidget("keep", xmToggleButtonWidgetClass, form, XmNlabelString, label,
                                          XmNset, keep, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget,
                                          XtParent(text), XmNleftAttachment, XmATTACH_FORM, XmNnavigationType,
                                          XmTAB_GROUP, nullptr);
    // The widget has its own copy of the label, so this one can go.
    XmStringFree(label);
    XtAddCallback(keep_toggle, XmNvalueChangedCallback, forward_cb, &g_keep_callback);

    Widget box = XtVaCreateWidget("box", xmFormWidgetClass, pane, nullptr);
    XmString close_label = XmStringCreateLocalized(const_cast<char *>("Close"));
    // Close starts insensitive and Cancel sensitive, the state for a running job.
    // printlog_enable_close swaps the two, and printlog_create swaps them back for the next job.
    close_button = XtVaCreateManagedWidget("close", xmPushButtonWidgetClass, box, XmNlabelString, close_label,
                                           XmNshowAsDefault, True, XmNdefaultButtonShadowThickness, 1,
                                           XmNsensitive, False, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset,
                                           10, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 10,
                                           XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 10,
                                           XmNmarginWidth, 6, XmNmarginHeight, 4, nullptr);
    XmStringFree(close_label);
    XtAddCallback(close_button, XmNactivateCallback, forward_cb, &g_close_callback);
    XmString cancel_label = XmStringCreateLocalized(const_cast<char *>("Cancel"));
    cancel_button = XtVaCreateManagedWidget("cancel", xmPushButtonWidgetClass, box, XmNlabelString, cancel_label,
                                            XmNdefaultButtonShadowThickness, 1, XmNrightAttachment,
                                            XmATTACH_FORM, XmNrightOffset, 10, XmNtopAttachment, XmATTACH_FORM,
                                            XmNtopOffset, 10, XmNbottomAttachment, XmATTACH_FORM,
                                            XmNbottomOffset, 10, XmNmarginWidth, 6, XmNmarginHeight, 4, nullptr);
    XmStringFree(cancel_label);
    XtAddCallback(cancel_button, XmNactivateCallback, forward_cb, &g_cancel_callback);
    XtVaSetValues(box, XmNdefaultButton, close_button, nullptr);
    match_widths(close_button, cancel_button);

    XtManageChild(form);
    XtManageChild(box);
    XtManageChild(pane);
    fix_button_row_height(box, close_button);
    // Escape anywhere in the window is the window manager's close.
    XtTranslations escape = XtParseTranslationTable("<Key>osfCancel:WM_destroy()");
    // The text widget is not in this list: it gets Escape together with its other keys in
    // printlog_popup.
    for (Widget w : {keep_toggle, close_button, cancel_button})
        XtOverrideTranslations(w, escape);
}

// The held-back bytes go with the text. Left in place, they would be joined to the first output of
// the next job.
void clear_text() {
    held_back.clear();
    if (text != nullptr)
        XmTextSetString(text, const_cast<char *>(""));
}

} // namespace

// In a UTF-8 locale, a read of "ab" and the byte 0xC3 returns "ab" and leaves 0xC3 in held_back.
// If the next read starts with 0xA9, the two bytes are joined and come out as one character.
std::string take_whole_characters(std::string &held_back, const char *bytes, size_t length) {
    std::string chunk = held_back;
    chunk.append(bytes, length);
    size_t whole = complete_multibyte_length(chunk.data(), chunk.size());
    held_back = chunk.substr(whole);
    chunk.resize(whole);
    for (char &c : chunk)
        if (c == '\0')
            c = ' ';
    return chunk;
}

// done moves past finished characters and past bytes given up as invalid, so it stops at the start
// of a sequence that is cut short. In a UTF-8 locale the bytes 'a', 0xC3, 0xA9 give 3, and the
// first two alone give 1.
size_t complete_multibyte_length(const char *bytes, size_t length) {
    std::mbstate_t state{};
    size_t done = 0;
    while (done < length) {
        size_t n = std::mbrlen(bytes + done, length - done, &state);
        if (n == static_cast<size_t>(-2))
            break; // cut by the read
        if (n == static_cast<size_t>(-1)) {
            // Not a character at all: pass the byte on, start afresh.
            state = std::mbstate_t{};
            n = 1;
        } else if (n == 0) {
            // mbrlen reports 0 for a NUL, which still takes up one byte; without this the loop
            // would not advance.
            n = 1;
        }
        done += n;
    }
    return done;
}

void printlog_create(const char *title, const char *keep_label, print_log_proc close, print_log_proc cancel,
                     print_log_proc destroy, print_log_proc keep) {
    static bool actions_added = false;
    // Actions belong to the application context, so one registration serves later jobs too.
    if (!actions_added)
        XtAppAddActions(G_app_context, printlog_actions, XtNumber(printlog_actions));
    actions_added = true;
    g_close_callback = close;
    g_cancel_callback = cancel;
    g_destroy_callback = destroy;
    g_keep_callback = keep;
    // The window is built on the first call. Later calls reset the buttons, the title and the
    // label but leave the toggle as it stands.
    if (shell == nullptr) {
        build_window(title, keep_label);
    } else {
        XtSetSensitive(close_button, False);
        XtSetSensitive(cancel_button, True);
    }
    XtVaSetValues(shell, XmNtitle, title, nullptr);
    XmString label = XmStringCreateLocalized(const_cast<char *>(keep_label));
    XtVaSetValues(keep_toggle, XmNlabelString, label, nullptr);
    XmStringFree(label);
}

// Needs printlog_create first, since the shell and the buttons come from there.
void printlog_popup() {
    printlog_reset();
    clear_text();
    // Realizing gives the shell its window and size before it is centred, and centring comes
    // before mapping so that the window does not appear in one place and jump to another.
    XtRealizeWidget(shell);
    center_window(shell, globals.widgets.top_level);
    XtMapWidget(shell);
    XtPopup(shell, XtGrabNone);
    popped_up = true;
    // Cancel gets the focus because Close is insensitive at the start of a job.
    XmProcessTraversal(cancel_button, XmTRAVERSE_CURRENT);
    // With the focus in the text, Return closes, Ctrl-C cancels, Ctrl-S clears the toggle so that
    // the window stays, and Ctrl-Q sets it again.
    XtOverrideTranslations(text, XtParseTranslationTable("<Key>Return:printlogIntClose()\n"
                                                         "^<Key>c:printlogIntCancel()\n"
                                                         "^<Key>s:printlogIntKeep()\n"
                                                         "^<Key>q:printlogIntUnkeep()\n"
                                                         "<Key>osfCancel:WM_destroy()"));
}

Boolean printlog_raise() {
    if (shell == nullptr || !popped_up)
        return False;
    XRaiseWindow(XtDisplay(shell), XtWindow(shell));
    return True;
}

// The text always grows at its end: the widget counts characters, not
// bytes, so a position kept here would drift with multibyte output.
void printlog_reset() { held_back.clear(); }

void printlog_append(const char *bytes, size_t length) {
    if (text == nullptr)
        return;
    std::string chunk = take_whole_characters(held_back, bytes, length);
    // Nothing to show yet when the read brought no more than part of a character; its bytes wait
    // in held_back.
    if (chunk.empty())
        return;
    XmTextPosition end = XmTextGetLastPosition(text);
    XmTextInsert(text, end, chunk.data());
    // The end is asked for again instead of adding chunk.size(): a two-byte character moves the
    // position by one, not two.
    end = XmTextGetLastPosition(text);
    XmTextSetInsertionPosition(text, end);
    XmTextShowPosition(text, end);
}

void printlog_enable_close() {
    if (shell == nullptr)
        return;
    XtSetSensitive(close_button, True);
    XtSetSensitive(cancel_button, False);
    // Cancel has just become insensitive and cannot keep the focus.
    XmProcessTraversal(close_button, XmTRAVERSE_CURRENT);
}

void printlog_popdown(Boolean force) {
    if (shell == nullptr)
        return;
    // Without force, the toggle decides: while it is clear, the window and its text stay for the
    // user to read.
    if (!force && !XmToggleButtonGetState(keep_toggle))
        return;
    XtPopdown(shell);
    XtUnmapWidget(shell);
    popped_up = false;
    clear_text();
}

Widget printlog_text_widget() { return text; }
Widget printlog_keep_widget() { return keep_toggle; }

void install_print_log_window() {
    print_log_procs.create = printlog_create;
    print_log_procs.popup = printlog_popup;
    print_log_procs.reset = printlog_reset;
    print_log_procs.append = printlog_append;
    print_log_procs.enable_close = printlog_enable_close;
    // The slot passes a bool while printlog_popdown takes Xt's Boolean, a different type, so a
    // lambda converts between them.
    print_log_procs.popdown = [](bool force) { printlog_popdown(force ? True : False); };
}
