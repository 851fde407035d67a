// The DVI files shown, most recent first, each with the page shown last;
// kept between runs as the resource fileHistory ("PAGE NAME" lines).
#ifndef PEMU_SERVICES_FILE_HISTORY_H
#define PEMU_SERVICES_FILE_HISTORY_H

#include <string>

// Builds the list from the resource fileHistory.
void file_history_init();
// Moves the entry of name to the front, or puts a new one there; true
// exactly when the list grew by one.
bool file_history_push(const char *name);
int file_history_size();
// The page of the head entry (the file shown).
void file_history_set_page(int page);
int file_history_get_page();
void file_history_enumerate(void (*callback)(int index, const char *filename, int page, void *data), void *data);
// The name at position (from 0) and its page; null (with a warning) when
// there is none. The name belongs to the list.
const char *file_history_get_elem(int position, int *page);
// The list in its resource form.
std::string file_history_get_list();
// Joins a list in its resource form that another viewer saved: the files
// shown in this run first, then the other list's, then the rest of this
// one's, each file once and no more than the limit.
void file_history_merge(const std::string &saved);
// Switches to the file of an entry; a file gone or broken keeps the
// document shown and leaves the history.
void file_history_open(const char *name);
// The list on standard error, with the "files" debug category.
void file_history_show();
// Empties the list (for tests).
void file_history_reset();

// The recent-files menu, which the menus fill in: a new head entry, or a
// list changed in another way.
struct file_history_menu_procedures {
    void (*add_entry)() = nullptr;
    void (*refresh)() = nullptr;
};
extern file_history_menu_procedures file_history_menu_procs;

#endif
