// The file history.
#include "services/file-history.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/globals.h"
#include "base/messages.h"
#include "base/resources.h"
#include "base/string-utils.h"
#include "dvi/page-index.h"
#include "services/document-switch.h"

// Keeps the files shown in one vector whose front stands for the file on display, and turns that
// list from and into lines of text. file_history_init fills it through parse_line,
// file_history_push brings a name to the front, and the page calls read or write the front entry,
// so a push has to come before them. file_history_open stores the page being left, asks for the
// switch and drops a name that could not be opened. Adding entries respects the limit from the
// resource, and a limit of 0 or less leaves the list empty.
file_history_menu_procedures file_history_menu_procs;

namespace {

struct file_history_entry {
    std::string filename;
    int page = 0;
    // Entries parsed from text start as false; file_history_push sets it, and file_history_merge
    // puts the entries that have it first.
    bool shown = false; // shown in this run, so more recent than any other viewer's
};

std::vector<file_history_entry> history; // head first

// Without room for the file shown there is no history at all.
bool history_kept() { return resource.file_history_size > 0; }

// The test comes before the cast because a negative resource value would turn into a huge size_t.
size_t history_limit() { return history_kept() ? static_cast<size_t>(resource.file_history_size) : 0; }

// Drops every entry of name; how many there were.
size_t remove_entries(const char *name) {
    size_t before = history.size();
    // Goes through the whole list instead of stopping at the first match, since file_history_init
    // does not filter out duplicates.
    std::erase_if(history, [name](const file_history_entry &e) { return e.filename == name; });
    return before - history.size();
}

void refresh_menu() {
    if (file_history_menu_procs.refresh != nullptr)
        file_history_menu_procs.refresh();
}

file_history_entry parse_line(const std::string &line) {
    debug_line(DBG_FILES, "FILEINFO: %s", line.c_str());
    const char *text = line.c_str();
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a stale ERANGE would turn
    // a good page into 0.
    errno = 0;
    long page = std::strtol(text, &end, 10);
    if (end == text) {
        pemu_warning("Missing page number in resource line `%s'!\n", text);
        // The whole line becomes the name: "paper.dvi" is kept as page 0 of paper.dvi.
        return {line, 0};
    }
    // A page no int can hold, or below the first, is no page to go to.
    if (errno == ERANGE || page < 0 || page > INT32_MAX)
        page = 0;
    while (*end == ' ' || *end == '\t')
        ++end;
    // For "12 a.dvi" strtol stops at the blank, the loop skips it, and the result is page 12 of
    // "a.dvi".
    return {end, static_cast<int>(page)};
}

} // namespace

void file_history_reset() { history.clear(); }

void file_history_show() {
    if (!debugging(DBG_FILES))
        return;
    std::fputs("======= File history:\n", stderr);
    for (size_t i = 0; i < history.size(); ++i)
        std::fprintf(stderr, "item %d: %d:%s\n", static_cast<int>(i), history[i].page, history[i].filename.c_str());
}

void file_history_init() {
    history.clear();
    if (resource.file_history == nullptr || !history_kept())
        return;
    for (const std::string &line : get_separated_list(resource.file_history, "\n", false)) {
        if (history.size() >= history_limit())
            break;
        file_history_entry e = parse_line(line);
        debug_line(DBG_FILES, "FILE: %d:%s", e.page, e.filename.c_str());
        history.push_back(std::move(e));
        debug_line(DBG_FILES, "NEW ELEM: %p", static_cast<void *>(&history.back()));
    }
    file_history_show();
}

bool file_history_push(const char *name) {
    // A name with a newline would come back as two lines.
    if (!history_kept() || name == nullptr || std::strchr(name, '\n') != nullptr)
        return false;
    size_t old_count = history.size();
    debug_line(DBG_FILES, "Pushing: |%s|", name);
    auto found = std::find_if(history.begin(), history.end(),
                              [name](const file_history_entry &e) { return e.filename == name; });
    file_history_entry entry{name, 0};
    if (found != history.end()) {
        // Copied before remove_entries destroys the original, so that a file shown again keeps its
        // stored page.
        entry = *found;
        debug_line(DBG_FILES, "Re-using item: |%s|\n", name);
    }
    entry.shown = true;
    // Must precede the limit test: in a full list, moving a present name to the front then frees
    // its own place and the last entry is not lost.
    remove_entries(name);
    debug_line(DBG_FILES, "current length: %d, max: %d", static_cast<int>(history.size() + 1),
               resource.file_history_size);
    if (history.size() >= history_limit()) {
        debug_line(DBG_FILES, "Re-using item: |%s| -> |%s|", history.back().filename.c_str(), name);
        history.pop_back();
    } else if (found == history.end()) {
        debug_line(DBG_FILES, "NEW item: |%s|\n", name);
    }
    history.insert(history.begin(), std::move(entry));
    file_history_show();
    debug_line(DBG_FILES, "returning: %d < %d", static_cast<int>(old_count), static_cast<int>(history.size()));
    // With a limit of 2 and the list a, b, pushing c drops b and gives c, a: the size stays 2, so
    // the result is false.
    return history.size() > old_count;
}

int file_history_size() { return static_cast<int>(history.size()); }

void file_history_set_page(int page) {
    debug_line(DBG_FILES, "SETTING HEAD to %d", page);
    file_history_show();
    if (history.empty())
        return;
    debug_line(DBG_FILES, "Setting page of |%s| to %d", history.front().filename.c_str(), page);
    history.front().page = page;
}

int file_history_get_page() {
    if (history.empty())
        return 0;
    debug_line(DBG_FILES, "Getting page of |%s|: %d", history.front().filename.c_str(), history.front().page);
    return history.front().page;
}

// The names passed belong to the copy, so a callback must not keep the pointer after it returns.
void file_history_enumerate(void (*callback)(int index, const char *filename, int page, void *data), void *data) {
    // A copy: the callback may change the list.
    std::vector<file_history_entry> entries = history;
    for (size_t i = 0; i < entries.size(); ++i)
        callback(static_cast<int>(i), entries[i].filename.c_str(), entries[i].page, data);
}

// The pointer returned is good only until the list changes. On a bad position *page is left
// untouched.
const char *file_history_get_elem(int position, int *page) {
    if (position < 0 || static_cast<size_t>(position) >= history.size()) {
        pemu_warning("Asked for file at position %d, but only %d elements in list", position,
                     static_cast<int>(history.size()));
        return nullptr;
    }
    *page = history[static_cast<size_t>(position)].page;
    file_history_show();
    return history[static_cast<size_t>(position)].filename.c_str();
}

void file_history_merge(const std::string &saved) {
    std::vector<file_history_entry> merged;
    // The first entry added for a name wins, with its page. With a limit of 3, the list a (shown),
    // b and the saved lines "2 c" and "5 b", the result is a, c, b, and b has page 5.
    auto add = [&merged](const file_history_entry &e) {
        if (merged.size() < history_limit() &&
            std::none_of(merged.begin(), merged.end(),
                         [&e](const file_history_entry &m) { return m.filename == e.filename; }))
            merged.push_back(e);
    };
    for (const file_history_entry &e : history)
        if (e.shown)
            add(e);
    for (const std::string &line : get_separated_list(saved.c_str(), "\n", false))
        add(parse_line(line));
    for (const file_history_entry &e : history)
        add(e);
    history = std::move(merged);
    file_history_show();
}

std::string file_history_get_list() {
    std::string list;
    for (const file_history_entry &e : history) {
        if (!list.empty())
            list += '\n';
        list += std::to_string(e.page) + " " + e.filename;
    }
    return list;
}

void file_history_open(const char *name) {
    // Has to come before the switch, while the front entry and current_page still belong to the
    // document being left.
    file_history_set_page(current_page);
    // The name belongs to the list, which the switch may change.
    std::string chosen = name;
    switch (switch_to_document(chosen.c_str())) {
    case switch_result::started:
        globals.ev.flags |= EV_PAGEHIST_INSERT | EV_FILEHIST_GOTO_PAGE;
        return;
    case switch_result::not_found:
    case switch_result::unreadable:
        remove_entries(chosen.c_str());
        file_history_show();
        refresh_menu();
        return;
    }
}
