// The page list beside the page: one item per page, the current page as its
// selected item, and the page marks that printing and saving offer.
#ifndef PEMU_GUI_PAGE_LIST_H
#define PEMU_GUI_PAGE_LIST_H

#include <X11/Intrinsic.h>

#include <string>

// What the list asks of the layers above; unset hooks do nothing.
struct pagelist_procedures {
    // The user picked page (from 0) in the list: go there, as a visit.
    void (*page_selected)(int page) = nullptr;
    // The wheel over the list asks for page (from 0, already in range).
    void (*page_wheeled)(int page) = nullptr;
    // The current page changed: the tool bar's paging buttons follow.
    void (*current_changed)(int page) = nullptr;
    // Whether any page is marked now; the print and save dialogs listen.
    void (*have_marked)(bool any) = nullptr;
    // The menus' check marks after the list was shown or hidden.
    void (*shown_changed)() = nullptr;
};
extern pagelist_procedures pagelist_procs;

// The label of a page: "  %*d  " with the width of the widest TeX number.
std::string pagelist_label(int number, int width);
// The widest TeX page number of the document in characters; 0 without pages.
int pagelist_label_width();
// "%c %s  ": the mark character ("*" or blank) and the label.
std::string pagelist_item_text(bool marked, const std::string &label);

// Takes list (the scrolled list "PageList") for the rest of the run; the
// first call also installs the callbacks, actions and translations. Builds
// labels and items and shows the current page.
void create_pagelist(Widget list);
// Rebuilds the labels of pages 0 to count - 1 and all items, then shows
// page current. Nothing happens before the top-level widget is realised.
void refresh_pagelist(int count, int current);
// Selects the page's item and scrolls it into view with one item of context.
void pagelist_set_current(int page);
// Shows or hides the list as the page-list bit of expertMode says.
void toggle_pagelist();
// -1 marks all, 0 unmarks all, 1 toggles the odd pages, 2 the even ones
// (counted from 1); other values change nothing.
void pagelist_mark_pages(int mode);
// Toggles one page's mark; a page outside the document changes nothing.
void toggle_page_mark(int page);

// The list widget, or null before create_pagelist.
Widget pagelist_widget();

#endif
