// The file selector.
#include "gui/file-selector.h"

#include <Xm/FileSB.h>
#include <Xm/Protocols.h>
#include <Xm/Xm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/globals.h"
#include "base/messages.h"
#include "base/util.h"
#include "dvi/dvi-init.h"
#include "gui/message-window.h"

namespace {

// Runs one Motif file selection dialog for the whole process, on behalf of the request accepted
// last. popup_file_selector makes the dialog on first use, stores the request and shows the
// dialog; the OK and Cancel callbacks read the stored request later. OK turns the typed text into
// a full name, checks the file if the request wants a DVI file, hides the dialog and then calls
// back. The last name is kept so that the next popup starts in its directory.
Widget dialog = nullptr;
// Borrowed from the caller: the callbacks read the record long after popup_file_selector has
// returned, so it must not live on the caller's stack.
filesel_callback *current_request = nullptr;
// Set before the DVI check, so even a refused file decides where the next popup starts.
std::string remembered_name;

std::string xm_text(XmString s) {
    char *text = nullptr;
    if (s != nullptr)
        text = static_cast<char *>(
            XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    std::string out = text != nullptr ? text : "";
    XtFree(text);
    return out;
}

std::string dialog_directory() {
    XmString dir = nullptr;
    XtVaGetValues(dialog, XmNdirectory, &dir, nullptr);
    std::string out = xm_text(dir);
    XmStringFree(dir);
    return out;
}

// Whether name opens and reads as a DVI file; otherwise an error popup
// over the dialog says why.
bool readable_dvi(const std::string &name) {
    FILE *fp = fopen_regular_file(name.c_str(), "rb");
    if (fp == nullptr) {
        show_message(XtParent(dialog), MSG_ERROR, nullptr, "Could not open %s: %s.\n", name.c_str(),
                     file_error_text(errno));
        return false;
    }
    dvi_header header;
    dvi_error_code err = DVI_OK;
    bool ok = check_dvi_file(fp, header, &err);
    std::fclose(fp);
    if (!ok)
        show_message(XtParent(dialog), MSG_ERROR, nullptr, "Error opening %s:\n%s.", name.c_str(),
                     get_dvi_error(err));
    return ok;
}

void ok_cb(Widget, XtPointer, XtPointer call_data) {
    pemu_assert(current_request != nullptr, "struct filesel_callback pointer expected in client data");
    auto *cbs = static_cast<XmFileSelectionBoxCallbackStruct *>(call_data);
    remembered_name = file_selector_resolve(dialog_directory(), xm_text(cbs->value));
    // A refused file leaves the dialog up with the same request, ready for another choice.
    if (current_request->require_dvi && !readable_dvi(remembered_name))
        return;
    // Hidden before the callback runs: a callback that asks for another file would otherwise find
    // the dialog still managed, and its request would be dropped with a bell.
    XtUnmanageChild(dialog);
    if (current_request->callback != nullptr)
        current_request->callback(remembered_name.c_str(), current_request->callback_data);
}

void cancel_cb(Widget, XtPointer, XtPointer) {
    XtUnmanageChild(dialog);
    if (current_request != nullptr && current_request->cancel_exits)
        std::exit(0);
}

void create_dialog(Widget parent) {
    dialog = XmCreateFileSelectionDialog(parent, const_cast<char *>("file"), nullptr, 0);
    XtAddCallback(dialog, XmNokCallback, ok_cb, nullptr);
    XtAddCallback(dialog, XmNcancelCallback, cancel_cb, nullptr);
    XtUnmanageChild(XmFileSelectionBoxGetChild(dialog, XmDIALOG_HELP_BUTTON));
    // The window manager's close is Cancel: an unmapped dialog would leave a
    // process without any window, waiting for ever.
    Widget shell = XtParent(dialog);
    XtVaSetValues(shell, XmNdeleteResponse, XmDO_NOTHING, nullptr);
    Atom wm_delete = XmInternAtom(XtDisplay(shell), const_cast<char *>("WM_DELETE_WINDOW"), False);
    XmAddWMProtocolCallback(shell, wm_delete, cancel_cb, nullptr);
}

} // namespace

// With dir "/home/u" and typed "a.dvi" the joined name is "/home/u/a.dvi"; a dir that ends in "/"
// gets no second one.
std::string file_selector_resolve(const std::string &dir, const std::string &typed) {
    std::string name = typed;
    if (name.empty() || name[0] != '/') {
        name = dir;
        if (!name.empty() && name.back() != '/')
            name += '/';
        name += typed;
    }
    // realpath fails for a file that doesn't exist; the joined name is then returned as it is,
    // with any ".." still in it.
    if (char *real = realpath(name.c_str(), nullptr)) {
        name = real;
        std::free(real);
    }
    return name;
}

Widget file_selector_dialog() { return dialog; }

void popup_file_selector(Widget parent, filesel_callback *request) {
    if (parent == nullptr || request == nullptr)
        return; // no window to ask in
    if (dialog != nullptr && XtIsManaged(dialog)) {
        XBell(XtDisplay(dialog), 10);
        // Before the shell is realized it has no window that could be raised.
        if (XtIsRealized(XtParent(dialog)))
            XRaiseWindow(XtDisplay(dialog), XtWindow(XtParent(dialog)));
        return;
    }
    if (dialog == nullptr)
        create_dialog(parent);
    current_request = request;
    XtVaSetValues(XtParent(dialog), XmNtitle, request->title, nullptr);
    Arg args[2];
    int n = 0;
    XmString pattern = XmStringCreateLocalized(const_cast<char *>(request->pattern));
    XtSetArg(args[n], XmNpattern, pattern); n++;
    XmString dir = nullptr;
    if (!remembered_name.empty()) {
        size_t slash = remembered_name.rfind('/');
        // "/tmp/a.dvi" gives "/tmp" as the starting directory.
        std::string d = slash == std::string::npos ? remembered_name : remembered_name.substr(0, slash);
        dir = XmStringCreateLocalized(const_cast<char *>(d.c_str()));
        XtSetArg(args[n], XmNdirectory, dir); n++;
    }
    XtSetValues(dialog, args, static_cast<Cardinal>(n));
    XmStringFree(pattern);
    if (dir != nullptr)
        XmStringFree(dir);
    XtManageChild(dialog);
}
