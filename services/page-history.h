// The pages the user visited, across DVI files, for going back and forth.
// A visit goes in right behind the current entry; moving only moves the
// current position. Nothing of it is kept between runs.
#ifndef PEMU_SERVICES_PAGE_HISTORY_H
#define PEMU_SERVICES_PAGE_HISTORY_H

#include <string>

// A visit to page (from 0) of the file shown.
void page_history_insert(int page);
// Back (n < 0) or forward n entries, and there; 0 goes to the current one.
void page_history_move(int n);
// Removes |n| entries backward or forward from the current one, and goes
// to where the walk stops.
void page_history_delete(int n);
// Removes the entries before the current one.
void page_history_clear();
// The history in the status line for 30 seconds, text (or null) behind it.
void page_history_show(const char *text);
// Goes to page of file, opening the file when it is not the one shown.
void page_history_goto_entry(const std::string &file, int page);
// The tool bar's history buttons follow the current entry.
void page_history_update_toolbar();
// The event loop has opened a new document (opened: successfully): a page
// the history asked for there is gone to now.
void page_history_document_opened(bool opened);
// Empties the history, file names included (for tests).
void page_history_reset();

// What the history needs of the windows above; unset entries do nothing.
struct page_history_procedures {
    // goto_page without a new visit, scrolling home unless keepPosition.
    void (*go_to_page)(int page) = nullptr;
    // statusline_append: text replaces an earlier message that begins with
    // pattern.
    void (*status_append)(int timeout, const char *pattern, const std::string &text) = nullptr;
    void (*bell)() = nullptr;
    // The tool bar's history-back and history-forward buttons.
    void (*toolbar_sensitivity)(bool back, bool forward) = nullptr;
};
extern page_history_procedures page_history_procs;

#endif
