// The actions that open, reread and leave documents.
#include "frame/actions.h"

#include "base/messages.h"
#include "base/signals.h"
#include "base/util.h"
#include "dvi/dvi-init.h"
#include "dvi/page-index.h"
#include "frame/action-procs.h"
#include "gui/file-selector.h"
#include "gui/message-window.h"
#include "gui/print-dialog.h"
#include "gui/statusline.h"
#include "services/file-history.h"

namespace {

// The question of the last quit-confirm; it may be closed already.
Widget quit_confirm_popup = nullptr;

} // namespace

// Raises the SF_TERM flag and returns, so the program does not exit inside this call. Act_quit,
// the OK button of the quit question and the window manager's close request all end here, which
// gives them one common way out.
void quit_terminate() { raise_signal_flag(SF_TERM); }

void quit_confirm_ok_cb(XtPointer) { quit_terminate(); }

void wm_delete_window_cb(Widget, XtPointer, XtPointer) { quit_terminate(); }

// The file selector's answer. A null name leaves the current document and the flags as they are.
void file_selected_cb(const char *filename, void *) {
    if (filename == nullptr)
        return;
    debug_line(DBG_FILES, "new filename: |%s|", filename);
    set_dvi_name_expand(filename);
    // The old page number means nothing in the new file, so reading starts at index 0.
    current_page = 0;
    close_dvi_file();
    // The flags are or-ed in, so requests already waiting survive. EV_PAGEHIST_INSERT makes the
    // loop record the first page of the new document as a visit.
    globals.ev.flags |= EV_NEWDOC | EV_PAGEHIST_INSERT;
}

void Act_quit(Widget, XEvent *, String *, Cardinal *) {
    if (block_this_mouse_event())
        return;
    quit_terminate();
}

void Act_quit_confirm(Widget, XEvent *, String *, Cardinal *) {
    if (block_this_mouse_event())
        return;
    // If the last question was still open, it is closed with a bell and replaced, so repeated key
    // presses never pile up questions.
    if (quit_confirm_popup != nullptr && kill_message_window(quit_confirm_popup))
        ring_bell();
    quit_confirm_popup = show_choice(globals.widgets.top_level, MSG_QUESTION, nullptr, nullptr, nullptr, "OK",
                                     quit_confirm_ok_cb, nullptr, "Cancel", nullptr, nullptr, "Really quit pemu?");
}

void Act_reread_dvi_file(Widget, XEvent *, String *, Cardinal *) {
    if (block_this_mouse_event())
        return;
    globals.ev.flags |= EV_RELOAD;
}

// The menu builder gives the entry bound to this its submenu of recent files.
void Act_recent_files(Widget, XEvent *, String *, Cardinal *) {}

void Act_select_dvi_file(Widget, XEvent *, String *params, Cardinal *num_params) {
    if (block_this_mouse_event())
        return;
    int n = 0;
    // With a number the action opens an entry of the file history; without one it falls through to
    // the file selector.
    if (get_int_param(params, num_params, &n)) {
        if (n <= 0) {
            ring_bell();
            statusline_print(10, "Error: File history number must be >= 1");
            return;
        }
        int page = 0;
        // Users count from 1 and the history from 0: parameter 1 fetches element 0. A number past
        // the end gives null and only a status message.
        const char *name = file_history_get_elem(n - 1, &page);
        if (name == nullptr) {
            statusline_print(10, "No file number %d in history (history size: %lu)", n,
                             static_cast<unsigned long>(file_history_size()));
            return;
        }
        file_history_open(name);
        return;
    }
    // Stores the page being left in the history before another file can replace it.
    file_history_set_page(current_page);
    // Static, because the selector is handed its address and this action returns while the dialog
    // is still up.
    static filesel_callback request = {"Pemu: Open file", "Open file:", "OK", "Cancel", nullptr, "*.dvi",
                                       true, false, file_selected_cb, nullptr};
    popup_file_selector(globals.widgets.top_level, &request);
}

void Act_print(Widget, XEvent *, String *, Cardinal *) {
    if (block_this_mouse_event())
        return;
    save_or_print_callback(&print_dialog);
}

void Act_save(Widget, XEvent *, String *, Cardinal *) {
    if (block_this_mouse_event())
        return;
    save_or_print_callback(&save_dialog);
}
