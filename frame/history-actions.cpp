// The page-history actions, and what the histories and the preferences
// need of the frame: paging, the status line, the bell and the exit.
#include "frame/history-actions.h"

#include "base/messages.h"
#include "base/resources.h"
#include "dvi/page-index.h"
#include "frame/action-procs.h"
#include "frame/actions.h"
#include "gui/statusline.h"
#include "services/file-history.h"
#include "services/page-history.h"
#include "services/preferences.h"
#include "services/print-jobs.h"

namespace {

// Reads the step count of the history actions. A missing or unreadable parameter counts as 1, so a
// plain key binding moves by one entry.
int count_or_one(String *params, Cardinal *num_params) {
    int n = 1;
    if (!get_int_param(params, num_params, &n))
        n = 1;
    return n;
}

// Returns the home procedure for goto_page: null under keep_flag, which keeps the scroll position,
// otherwise scroll_home.
void (*history_home())(bool) { return resource.keep_flag ? nullptr : scroll_home; }

// Saves the file history at exit. The order matters: the current page is set first, then the saved
// list is merged in, and only the merged result is written back.
void record_file_history() {
    // An empty history returns early, so it never overwrites a list saved earlier.
    if (file_history_size() == 0)
        return;
    file_history_set_page(current_page);
    // Other viewers on this home may have saved theirs since this one started.
    if (std::optional<std::string> saved = saved_preference("fileHistory"))
        file_history_merge(*saved);
    store_preference(nullptr, "fileHistory", "%s", file_history_get_list().c_str());
}

} // namespace

// Hands the history, preference, exit and print services their procedures from the frame. They
// must be installed before any of those services needs to turn a page, ring the bell or save.
void install_history_procs() {
    page_history_procs.go_to_page = [](int page) { goto_page(page, history_home(), false); };
    page_history_procs.status_append = [](int timeout, const char *pattern, const std::string &text) {
        statusline_append(timeout, pattern, "%s", text.c_str());
    };
    page_history_procs.bell = ring_bell;
    exit_procs.record_file_history = record_file_history;
    exit_procs.save_preferences = [] { return save_user_preferences(true); };
    print_job_procs.store_preference = [](const char *name, const std::string &value) {
        store_preference(nullptr, name, "%s", value.c_str());
    };
}

void go_to_remembered_page() {
    int page = file_history_get_page();
    debug_line(DBG_FILES, "got page: %d", page);
    // Clamped quietly: the visit is recorded once, by EV_PAGEHIST_INSERT.
    if (page >= total_pages)
        page = total_pages - 1;
    if (page < 0)
        page = 0;
    goto_page(page, history_home(), false);
}

// Back and forward share page_history_move and differ only in sign: a parameter of 3 moves by -3
// here and by 3 in the forward action.
void Act_pagehistory_back(Widget, XEvent *, String *params, Cardinal *num_params) {
    if (!block_this_mouse_event())
        page_history_move(-count_or_one(params, num_params));
}

void Act_pagehistory_forward(Widget, XEvent *, String *params, Cardinal *num_params) {
    if (!block_this_mouse_event())
        page_history_move(count_or_one(params, num_params));
}

// The sign picks the direction as it does for moving: negative counts delete backward, positive
// ones forward.
void Act_pagehistory_delete_backward(Widget, XEvent *, String *params, Cardinal *num_params) {
    if (!block_this_mouse_event())
        page_history_delete(-count_or_one(params, num_params));
}

void Act_pagehistory_delete_forward(Widget, XEvent *, String *params, Cardinal *num_params) {
    if (!block_this_mouse_event())
        page_history_delete(count_or_one(params, num_params));
}

void Act_pagehistory_clear(Widget, XEvent *, String *, Cardinal *) {
    if (!block_this_mouse_event())
        page_history_clear();
}
