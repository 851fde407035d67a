// The page history.
#include "services/page-history.h"

#include <algorithm>
#include <vector>

#include "base/globals.h"
#include "base/messages.h"
#include "base/notices.h"
#include "base/resources.h"
#include "base/string-utils.h"
#include "dvi/page-index.h"
#include "services/document-switch.h"

page_history_procedures page_history_procs;

namespace {

struct page_history_entry {
    int page = 0;
    int file = 0; // index into files
};

struct page_history_rec {
    std::vector<page_history_entry> entries; // oldest first
    size_t current = 0;                      // index of the page shown; meaningless while empty
    std::vector<std::string> files;          // only grows
    std::string last_name;
    int file_index = 0;
    int pending_page = -1; // to go to once the document being opened is there
};

page_history_rec hist;

constexpr size_t shown_entries = 21;

bool history_off() { return resource.page_history_size <= 0; }

// The list keeps one entry less than the size; a size of 1 still keeps the
// page shown.
size_t history_limit() { return std::max(1, resource.page_history_size - 1); }

void bell() {
    if (page_history_procs.bell != nullptr)
        page_history_procs.bell();
}

int index_of_file(const std::string &name) {
    if (hist.last_name == name && !hist.files.empty())
        return hist.file_index;
    hist.last_name = name;
    auto found = std::find(hist.files.begin(), hist.files.end(), name);
    if (found == hist.files.end()) {
        hist.files.push_back(name);
        found = hist.files.end() - 1;
    }
    hist.file_index = static_cast<int>(found - hist.files.begin());
    return hist.file_index;
}

void go_to_page_of_document(int page) {
    if (current_page == page)
        return;
    if (page < total_pages) {
        if (page_history_procs.go_to_page != nullptr)
            page_history_procs.go_to_page(page);
        return;
    }
    pemu_warning("Could not go to page %d (file has shrunken)", page + 1);
    status_notice(10, "Could not go to page %d (file has shrunken)", page + 1);
}

// The current entry's file cannot be shown: it leaves the history, and its
// successor, else its predecessor, is gone to instead.
void drop_current_entry() {
    hist.entries.erase(hist.entries.begin() + static_cast<long>(hist.current));
    if (hist.entries.empty()) {
        hist.current = 0;
        return;
    }
    if (hist.current >= hist.entries.size())
        hist.current = hist.entries.size() - 1;
    const page_history_entry &e = hist.entries[hist.current];
    page_history_goto_entry(hist.files[static_cast<size_t>(e.file)], e.page);
}

void goto_current() {
    if (hist.entries.empty())
        return;
    const page_history_entry &e = hist.entries[hist.current];
    page_history_goto_entry(hist.files[static_cast<size_t>(e.file)], e.page);
}

} // namespace

void page_history_reset() { hist = {}; }

void page_history_update_toolbar() {
    if (page_history_procs.toolbar_sensitivity == nullptr)
        return;
    bool some = !hist.entries.empty();
    page_history_procs.toolbar_sensitivity(some && hist.current > 0, some && hist.current + 1 < hist.entries.size());
}

void page_history_insert(int page) {
    if (history_off())
        return;
    page_history_entry e{page, index_of_file(globals.dvi_name)};
    size_t at = hist.entries.empty() ? 0 : hist.current + 1;
    hist.entries.insert(hist.entries.begin() + static_cast<long>(at), e);
    hist.current = at;
    // Inserted first, then the oldest dropped: the oldest may be the entry
    // the new one went behind.
    if (hist.entries.size() > history_limit()) {
        hist.entries.erase(hist.entries.begin());
        --hist.current;
    }
    page_history_update_toolbar();
}

namespace {

// Walks |n| entries back (n < 0) or forward from the current one, removing
// each entry left when remove is set (a forward removal leaves the current
// position, which the successor takes). Stops with the bell at an end, and
// returns the text that says so; null when the walk went all the way.
const char *walk_history(int n, bool remove) {
    for (; n < 0; ++n) {
        if (hist.current == 0) {
            bell();
            return " - at begin of page history.";
        }
        if (remove)
            hist.entries.erase(hist.entries.begin() + static_cast<long>(hist.current));
        --hist.current;
    }
    for (; n > 0; --n) {
        if (hist.current + 1 >= hist.entries.size()) {
            bell();
            return " - at end of page history.";
        }
        if (remove)
            hist.entries.erase(hist.entries.begin() + static_cast<long>(hist.current));
        else
            ++hist.current;
    }
    return nullptr;
}

// Moving or removing: then the page of the entry reached is gone to, and
// the history shown. An empty history only says so.
bool walk_and_go(int n, bool remove) {
    if (history_off())
        return false;
    if (hist.entries.empty()) {
        page_history_show(nullptr);
        return false;
    }
    const char *text = walk_history(n, remove);
    goto_current();
    page_history_show(text);
    return true;
}

} // namespace

void page_history_move(int n) {
    if (walk_and_go(n, false))
        page_history_update_toolbar();
}

void page_history_delete(int n) { walk_and_go(n, true); }

void page_history_clear() {
    if (history_off())
        return;
    if (hist.entries.empty() || hist.current == 0)
        return;
    hist.entries.erase(hist.entries.begin(), hist.entries.begin() + static_cast<long>(hist.current));
    hist.current = 0;
    page_history_show(nullptr);
}

void page_history_show(const char *text) {
    if (history_off())
        return;
    std::string line = hist.entries.empty() ? "Page history empty." : "Page history:";
    size_t length = hist.entries.size();
    long pos = static_cast<long>(hist.current) + 1; // from 1
    long skip = 0;
    if (length > shown_entries)
        skip = std::max(0L, pos - 11) - std::max(0L, 10 - (static_cast<long>(length) - pos));
    size_t shown = 0;
    int last_file = 0;
    for (size_t n = 0; n < length; ++n) {
        if (skip == 1 || shown == shown_entries) {
            line += " ...";
            if (shown == shown_entries)
                break;
        }
        if (skip > 0) {
            --skip;
            continue;
        }
        const page_history_entry &e = hist.entries[n];
        if (e.file != last_file && n > 0)
            line += " -";
        line += n == hist.current ? xasprintf(" [%d]", e.page + 1) : xasprintf(" %d", e.page + 1);
        last_file = e.file;
        ++shown;
    }
    status_notice(30, "%s %s", line.c_str(), text != nullptr ? text : "");
}

void page_history_goto_entry(const std::string &file, int page) {
    if (globals.dvi_name != file) {
        switch (switch_to_document(file.c_str())) {
        case switch_result::started:
            hist.pending_page = page;
            return;
        case switch_result::not_found:
            if (page_history_procs.status_append != nullptr)
                page_history_procs.status_append(10, "Re-opening file",
                                                 xasprintf("Re-opening file \"%s\" failed!", file.c_str()));
            drop_current_entry();
            return;
        case switch_result::unreadable:
            drop_current_entry();
            return;
        }
    }
    go_to_page_of_document(page);
}

void page_history_document_opened(bool opened) {
    int page = hist.pending_page;
    hist.pending_page = -1;
    if (opened && page >= 0)
        go_to_page_of_document(page);
}
