// The page index of the open DVI file: one entry per page and one for the
// document's default sizes.
#ifndef PEMU_DVI_PAGE_INDEX_H
#define PEMU_DVI_PAGE_INDEX_H

#include <string>
#include <vector>

struct page_index_entry {
    long offset = 0;  // file offset of the page's bop
    int number = 0;   // TeX \count0
    bool marked = false;
    int page_w = 0, page_h = 0;     // paper size, unshrunk pixels
    int window_w = 0, window_h = 0; // extent the drawing area needs
};

struct page_info_rec {
    std::vector<page_index_entry> index; // total_pages + 1 entries
    int index_size = 0;
    std::vector<std::string> page_labels; // empty until the page list builds them
};

extern page_info_rec page_info;
extern int current_page;
extern int total_pages;

void pageinfo_allocate(int n);
void pageinfo_deallocate();
long pageinfo_get_offset(int i);
int pageinfo_get_number(int i);
int pageinfo_get_page_width(int i);
int pageinfo_get_page_height(int i);
int pageinfo_get_window_width(int i);
int pageinfo_get_window_height(int i);
void pageinfo_set_offset(int i, long offset);
void pageinfo_set_number(int i, int number);
void pageinfo_set_page_width(int i, int w);
void pageinfo_set_page_height(int i, int h);
void pageinfo_set_window_width(int i, int w);
void pageinfo_set_window_height(int i, int h);
int pageinfo_get_index_of_number(int number);
bool pageinfo_is_marked(int i);
void pageinfo_set_marked(int i, bool marked);
bool pageinfo_have_marked_pages();

#endif
