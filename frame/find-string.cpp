// What the search engine needs of the main window, and the actions that
// open the Find dialog.
#include "frame/find-string.h"

#include <Xm/Xm.h>

#include "base/resources.h"
#include "dvi/dvi-init.h"
#include "dvi/page-index.h"
#include "frame/action-notices.h"
#include "frame/action-procs.h"
#include "frame/actions.h"
#include "frame/events.h"
#include "gui/message-window.h"
#include "gui/search-dialog.h"
#include "gui/statusline.h"
#include "gui/x_util.h"
#include "services/search.h"

namespace {

// The search's popups go beside the dialog, which they would cover at the
// place the engine suggests.
void show_search_popup(message_kind kind, int x, int y, const std::string &text) {
    // With the Find dialog open, the popup is placed by the dialog and x and y go unused; they
    // count only in the fallback over the main window.
    if (Widget dialog = find_dialog_shell())
        show_message_beside(dialog, kind, text);
    else
        show_message_at(globals.widgets.top_level, kind, x, y, nullptr, "%s", text.c_str());
}

// Asks the engine's yes-or-cancel question and returns the popup's widget. Both branches hand the
// same arg to whichever callback the user's answer picks.
Widget ask_search_question(int x, int y, const std::string &text, void (*yes)(XtPointer), void (*cancel)(XtPointer),
                           XtPointer arg) {
    if (Widget dialog = find_dialog_shell())
        return show_choice_beside(dialog, MSG_QUESTION, text, "Yes", yes, "Cancel", cancel, arg);
    std::fprintf(stderr, "%s: Warning: Couldn't find \"find_popup\" widget!\n", globals.program_name.c_str());
    return show_choice_at(globals.widgets.top_level, MSG_QUESTION, x, y, nullptr, nullptr, nullptr, "Yes", yes, arg,
                          "Cancel", cancel, arg, "%s", text.c_str());
}

// Shows the page of a match and records it in the page history, so the history actions can return
// to it. With keep_flag set, no home procedure is passed and the scroll position is left alone.
void turn_to_match(int page) {
    goto_page(page, resource.keep_flag ? nullptr : scroll_home, false);
    page_history_visit(page);
}

void search_status_append(int timeout, const char *pattern, const std::string &text) {
    // The text goes through "%s", so a percent sign in it is printed and not taken as a format.
    statusline_append(timeout, pattern, "%s", text.c_str());
}

} // namespace

// Connects the search engine to this window by filling search_ui with procedures. The engine
// reaches the event loop, paging, popups and status line through these, so they must be set before
// a search runs.
void install_search_ui() {
    install_search_hooks();
    search_ui.poll = read_events;
    search_ui.goto_page = turn_to_match;
    search_ui.raise_popups = [] { return raise_message_windows() != False; };
    search_ui.popup = show_search_popup;
    search_ui.question = ask_search_question;
    search_ui.status_append = search_status_append;
    search_ui.scroll_into_view = scroll_page_if_needed;
    // Only marks a scroll as pending; nothing moves at this point.
    search_ui.allow_scroll = [] { target_scroll_pending = true; };
    search_ui.dialog_term = find_dialog_term;
}

void Act_find(Widget, XEvent *, String *, Cardinal *) {
    if (block_this_mouse_event())
        return;
    // The second argument is what separates the two actions: false here, true in Act_find_next.
    dvi_find_string(nullptr, false);
}

void Act_find_next(Widget, XEvent *, String *, Cardinal *) {
    if (block_this_mouse_event())
        return;
    // The rewritten file is read first; the loop then searches again.
    if (dvi_file_changed()) {
        globals.ev.flags |= EV_FIND;
        return;
    }
    dvi_find_string(nullptr, true);
}
