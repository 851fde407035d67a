// The page index of the open DVI file.
#include "dvi/page-index.h"

#include "base/messages.h"

// Holds one entry per page, which the getters and setters reach through entry() and its range
// check, so pageinfo_allocate has to come first. The two searches walk the vector themselves and
// stop at total_pages, which leaves out the extra entry for the default sizes.
page_info_rec page_info;
int current_page = 0;
int total_pages = 0;

namespace {
page_index_entry &entry(int i) {
    // Checked before the cast, because a negative i would turn into a huge unsigned index.
    pemu_assert(i >= 0 && i < page_info.index_size, "Page number out of range");
    return page_info.index[static_cast<size_t>(i)];
}
} // namespace

void pageinfo_allocate(int n) {
    // Replaces what was there: offsets, sizes and marks of an earlier file are gone, as are its
    // page labels.
    page_info.index.assign(static_cast<size_t>(n), page_index_entry{});
    page_info.index_size = n;
    page_info.page_labels.clear();
}

void pageinfo_deallocate() {
    page_info.index.clear();
    page_info.index_size = 0;
    page_info.page_labels.clear();
}

long pageinfo_get_offset(int i) { return entry(i).offset; }
int pageinfo_get_number(int i) { return entry(i).number; }
int pageinfo_get_page_width(int i) { return entry(i).page_w; }
int pageinfo_get_page_height(int i) { return entry(i).page_h; }
int pageinfo_get_window_width(int i) { return entry(i).window_w; }
int pageinfo_get_window_height(int i) { return entry(i).window_h; }
void pageinfo_set_offset(int i, long offset) { entry(i).offset = offset; }
void pageinfo_set_number(int i, int number) { entry(i).number = number; }
void pageinfo_set_page_width(int i, int w) { entry(i).page_w = w; }
void pageinfo_set_page_height(int i, int h) { entry(i).page_h = h; }
void pageinfo_set_window_width(int i, int w) { entry(i).window_w = w; }
void pageinfo_set_window_height(int i, int h) { entry(i).window_h = h; }

int pageinfo_get_index_of_number(int number) {
    // With 10 pages and 11 entries the loop ends at i = 9, so the number 0 in the defaults entry
    // is not taken for a page. When several pages share a number, the first wins.
    for (int i = 0; i < total_pages && i < page_info.index_size; ++i)
        if (page_info.index[static_cast<size_t>(i)].number == number)
            return i;
    return -1;
}

bool pageinfo_is_marked(int i) { return entry(i).marked; }
void pageinfo_set_marked(int i, bool marked) { entry(i).marked = marked; }

bool pageinfo_have_marked_pages() {
    for (int i = 0; i < total_pages && i < page_info.index_size; ++i)
        if (page_info.index[static_cast<size_t>(i)].marked)
            return true;
    return false;
}
