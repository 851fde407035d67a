// The page list and its page marks.
#include "gui/page-list.h"

#include <Xm/List.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/globals.h"
#include "base/messages.h"
#include "base/resources.h"
#include "dvi/page-index.h"
#include "gui/statusline.h"

// Keeps a Motif list in step with the document's pages and their marks. The code counts pages from
// 0 while list positions count from 1, so page and position differ by one throughout. Mark changes
// go through toggle_one, which flips the mark and redraws the item; the callers then report once
// through notify_marks. A click selects the page here first and then asks the layer above to go
// there, whereas the wheel asks without touching the list. create_pagelist has to supply the
// widget first, and most list updates also wait until the top-level widget is realised.
pagelist_procedures pagelist_procs;

namespace {

Widget list_widget = nullptr;
bool list_initialized = false;

// As a limit for scroll_to, NONE allows both ways; as prev_dir it means that no motion has been
// seen since the press.
enum direction { UP = 0, DOWN = 1, NONE = 2 };

// The button-2 drag: where it toggled last and which way it goes.
struct drag_state {
    // A list position counted from 1, not a page index.
    int last_toggled = 0;
    // Positions of the first and last visible items; scroll_to renews them when it scrolls.
    int top_visible = 0, bottom_visible = 0;
    int y = 0;
    int dir = UP;
    int prev_dir = NONE;
    // The direction at the last toggle. It decides whether a drag that has left the items may go
    // on from last_toggled.
    int toggle_dir = UP;
    // Stays set until the next toggle, so that the item on which the pointer turned can be toggled
    // a second time.
    bool reversed = false;
} drag;

bool realized() { return globals.widgets.top_level != nullptr && XtIsRealized(globals.widgets.top_level); }

bool usable() { return list_widget != nullptr && realized(); }

void notify_marks() {
    if (pagelist_procs.have_marked != nullptr)
        pagelist_procs.have_marked(pageinfo_have_marked_pages());
}

// The caller owns the returned string and must free it. The label is fetched without a bounds
// check: make_items and toggle_one keep page below the size of page_labels. The tag MARKED or
// UNMARKED lets the list's fonts tell the two kinds apart.
XmString make_item(int page) {
    bool marked = pageinfo_is_marked(page);
    std::string text = pagelist_item_text(marked, page_info.page_labels[static_cast<size_t>(page)]);
    return XmStringCreate(const_cast<char *>(text.c_str()), const_cast<char *>(marked ? "MARKED" : "UNMARKED"));
}

void make_labels(int count) {
    pemu_assert(count <= page_info.index_size, "Page number out of range");
    int width = pagelist_label_width();
    std::vector<std::string> &labels = page_info.page_labels;
    // The vector grows but does not shrink, so after a shorter document it may hold old labels at
    // its end; make_items therefore limits itself to total_pages as well.
    if (labels.size() < static_cast<size_t>(count))
        labels.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        labels[static_cast<size_t>(i)] = pagelist_label(resource.use_tex_pages ? pageinfo_get_number(i) : i + 1, width);
}

void make_items(int current) {
    XmListDeleteAllItems(list_widget);
    int n = std::min(total_pages, static_cast<int>(page_info.page_labels.size()));
    std::vector<XmString> items;
    items.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        items.push_back(make_item(i));
    // Position 0 appends at the end. The list copies the strings, which is why they are freed
    // right after.
    if (n > 0)
        XmListAddItems(list_widget, items.data(), n, 0);
    for (XmString s : items)
        XmStringFree(s);
    // False keeps the selection from calling browse_cb, which would take it for a click by the
    // user.
    if (current >= 0 && current < n)
        XmListSelectPos(list_widget, current + 1, False);
}

void visible_range(int *top, int *bottom) {
    int first = 0, count = 0, items = 0;
    XtVaGetValues(list_widget, XmNtopItemPosition, &first, XmNvisibleItemCount, &count, XmNitemCount, &items,
                  nullptr);
    *top = first;
    *bottom = std::min(first + std::max(count, 1) - 1, items);
}

// One item of context around page; dir limits the scroll to one way.
void scroll_to(int page, int dir, int *top, int *bottom) {
    // With positions 5 to 14 visible, page 4 sits at position 5, the top edge, so position 4 is
    // put first and one earlier item shows. Page 13 at position 14 brings 15 to the bottom. The
    // first and last pages have no neighbour on that side and go to the edge themselves.
    int pos = page + 1;
    if (pos <= *top && dir != DOWN) {
        XmListSetPos(list_widget, std::max(page, 1));
    } else if (pos >= *bottom && dir != UP) {
        XmListSetBottomPos(list_widget, page + 1 >= total_pages ? page + 1 : page + 2);
    } else {
        return;
    }
    visible_range(top, bottom);
}

void replace_item(int page) {
    XmString item = make_item(page);
    XmListReplaceItemsPos(list_widget, &item, 1, page + 1);
    XmStringFree(item);
    // The current page stays the selected item whatever the toolkit does.
    if (page == current_page)
        XmListSelectPos(list_widget, page + 1, False);
}

// Toggles without telling the dialogs; the callers tell them once.
void toggle_one(int page) {
    if (page < 0 || page >= total_pages)
        return;
    pageinfo_set_marked(page, !pageinfo_is_marked(page));
    // The mark is already changed at this point, even with no usable list; make_items picks it up
    // when it next builds the items.
    if (usable() && static_cast<size_t>(page) < page_info.page_labels.size())
        replace_item(page);
}

// Both ends are page indices and included; from greater than to marks nothing. Pages already
// marked are skipped because toggle_one would clear them.
void mark_range(int from, int to) {
    for (int i = from; i <= to; ++i)
        if (!pageinfo_is_marked(i))
            toggle_one(i);
}

bool one_param_on_list(Widget w, Cardinal *num_params) { return XmIsList(w) && *num_params == 1; }

// Button 2: toggle as the pointer enters each item, and again on turning back.
void Act_list_set_mark(Widget w, XEvent *event, String *, Cardinal *num_params) {
    if (!one_param_on_list(w, num_params) || w != list_widget)
        return;
    // Press, motion and release are all bound to this action, so the event type selects the step.
    switch (event->type) {
    case ButtonPress: {
        drag.y = event->xbutton.y;
        int p = XmListYToPos(w, static_cast<Position>(event->xbutton.y));
        if (p < 1 || p > total_pages)
            return;
        toggle_one(p - 1);
        notify_marks();
        drag.last_toggled = p;
        visible_range(&drag.top_visible, &drag.bottom_visible);
        // Without a previous direction the first motion cannot count as turning back.
        drag.prev_dir = NONE;
        scroll_to(p - 1, NONE, &drag.top_visible, &drag.bottom_visible);
        return;
    }
    case ButtonRelease:
        drag.prev_dir = NONE;
        return;
    case MotionNotify:
        break;
    default:
        return;
    }
    int y = event->xmotion.y;
    int p = XmListYToPos(w, static_cast<Position>(y));
    if (y < drag.y)
        drag.dir = UP;
    else if (y > drag.y)
        drag.dir = DOWN;
    drag.y = y;
    // Dragging down over items 3, 4 and 5 and then up while still on 5 sets reversed, so 5 is
    // toggled again, followed by 4 and 3: the way back undoes the way there. At the first or last
    // visible item the second toggle is left out.
    if (drag.prev_dir != NONE && drag.prev_dir != drag.dir)
        drag.reversed = true;
    if ((p == drag.last_toggled && !drag.reversed) ||
        (drag.reversed && (p == drag.top_visible || p == drag.bottom_visible)))
        return;
    // Off the items there is no position to use, so the drag goes on from the last one: below the
    // list with 14 toggled last, the next motion down takes 15 and scrolls it into view. Past
    // either end p becomes 0 or total_pages + 1, which the range check below rejects.
    if (p <= 0) {
        if (drag.dir == DOWN && drag.toggle_dir == DOWN && drag.last_toggled <= total_pages)
            p = drag.last_toggled + 1;
        else if (drag.dir == UP && drag.toggle_dir == UP && drag.last_toggled > 0)
            p = drag.last_toggled - 1;
    }
    if (p >= 1 && p <= total_pages) {
        toggle_one(p - 1);
        notify_marks();
        scroll_to(p - 1, drag.dir, &drag.top_visible, &drag.bottom_visible);
        drag.last_toggled = p;
        drag.toggle_dir = drag.dir;
        drag.reversed = false;
    }
    drag.prev_dir = drag.dir;
}

// Shift-button 2: marks run from the clicked page to the marks already there.
void Act_list_drag_mark(Widget w, XEvent *event, String *, Cardinal *num_params) {
    if (!one_param_on_list(w, num_params) || w != list_widget || event->type != ButtonPress)
        return;
    int p = XmListYToPos(w, static_cast<Position>(event->xbutton.y));
    if (p < 1 || p > total_pages)
        return;
    int k = p - 1;
    int lowest = -1, highest = -1;
    for (int i = 0; i < total_pages; ++i)
        if (pageinfo_is_marked(i)) {
            if (lowest < 0)
                lowest = i;
            highest = i;
        }
    // With pages 4 to 6 marked, a click on 9 marks 7 to 9 and a click on 2 marks 2 and 3. A click
    // inside the span, or with no marks yet, marks everything from page 0 to the clicked one.
    if (lowest < 0 || (k >= lowest && k <= highest))
        mark_range(0, k);
    else if (k < lowest)
        mark_range(k, lowest - 1);
    else
        mark_range(highest + 1, k);
    notify_marks();
}

void browse_cb(Widget, XtPointer, XtPointer call_data) {
    auto *cbs = static_cast<XmListCallbackStruct *>(call_data);
    int page = cbs->item_position - 1;
    if (page < 0 || page >= total_pages)
        return;
    pagelist_set_current(page);
    if (pagelist_procs.page_selected != nullptr)
        pagelist_procs.page_selected(page);
}

void wheel_handler(Widget, XtPointer, XEvent *event, Boolean *) {
    // The handler is also registered for releases; without this test one wheel step would count
    // twice.
    if (event->type != ButtonPress || total_pages <= 0)
        return;
    unsigned button = event->xbutton.button;
    if (button != Button4 && button != Button5)
        return;
    // The wheel turns pages instead of scrolling the list. Both ends are checked before the hook
    // runs, so it gets a valid page.
    int target = current_page + (button == Button5 ? 1 : -1);
    if (target >= total_pages) {
        XBell(G_display, 0);
        statusline_print(5, "Last page of DVI file");
        return;
    }
    if (target < 0) {
        XBell(G_display, 0);
        statusline_print(5, "First page of DVI file");
        return;
    }
    if (pagelist_procs.page_wheeled != nullptr)
        pagelist_procs.page_wheeled(target);
}

// Xt takes the first matching line, and a plain <Btn2Down> matches with Shift held too, so the
// shifted line has to come first.
const char mark_translations[] = "#override \n"
                                 "s <Btn2Down>:                   ListDragMark(ListButtonMotion)\n"
                                 "<Btn2Motion>:                   ListSetMark(ListButtonMotion)\n"
                                 "<Btn2Up>:                       ListSetMark(ListButtonMotion)\n"
                                 "<Btn2Down>:                     ListSetMark(ListButtonMotion)\n";

void set_up_once() {
    XtAddCallback(list_widget, XmNbrowseSelectionCallback, browse_cb, nullptr);
    XtAddEventHandler(list_widget, ButtonPressMask | ButtonReleaseMask, False, wheel_handler, nullptr);
    static XtActionsRec actions[] = {
        {const_cast<char *>("ListSetMark"), Act_list_set_mark},
        {const_cast<char *>("ListDragMark"), Act_list_drag_mark},
    };
    XtAppAddActions(G_app_context, actions, XtNumber(actions));
    XtOverrideTranslations(list_widget, XtParseTranslationTable(mark_translations));
    list_initialized = true;
}

} // namespace

// Number 7 with width 3 gives two blanks, "  7" and two blanks. A number longer than width is kept
// whole.
std::string pagelist_label(int number, int width) {
    std::string digits = std::to_string(number);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<size_t>(width) - digits.size(), ' ');
    return "  " + digits + "  ";
}

// A minus sign counts as a character: -3 needs 2, 120 needs 3.
int pagelist_label_width() {
    size_t width = 0;
    for (int i = 0; i < total_pages && i < page_info.index_size; ++i)
        width = std::max(width, std::to_string(pageinfo_get_number(i)).size());
    return static_cast<int>(width);
}

std::string pagelist_item_text(bool marked, const std::string &label) {
    return std::string(1, marked ? '*' : ' ') + " " + label + "  ";
}

Widget pagelist_widget() { return list_widget; }

void create_pagelist(Widget list) {
    list_widget = list;
    if (list_widget == nullptr)
        return;
    make_labels(total_pages);
    make_items(current_page);
    if (!list_initialized)
        set_up_once();
    // Before the top level is realised this returns at once; the selection made by make_items then
    // stands until a later call scrolls.
    pagelist_set_current(current_page);
}

// The items are counted by total_pages, not by count, so total_pages must already describe the new
// document.
void refresh_pagelist(int count, int current) {
    if (!usable())
        return;
    make_labels(count);
    make_items(current);
    pagelist_set_current(current);
    // A reload clears every mark: a dialog left on "marked pages" must learn it.
    notify_marks();
}

// Moves the selection and tells current_changed, but leaves current_page itself to the caller.
void pagelist_set_current(int page) {
    if (!usable() || page < 0 || page >= total_pages)
        return;
    XmListSelectPos(list_widget, page + 1, False);
    int top = 0, bottom = 0;
    visible_range(&top, &bottom);
    scroll_to(page, NONE, &top, &bottom);
    if (pagelist_procs.current_changed != nullptr)
        pagelist_procs.current_changed(page);
}

void toggle_pagelist() {
    if (list_widget == nullptr || globals.widgets.scrolled_win == nullptr)
        return;
    Widget parent = XtParent(list_widget);
    // Set from the bit, not moved by the list's width: a repeated call must
    // leave the page where it is, and a hidden list takes no room.
    if (resource.expert_mode & XPRT_SHOW_PAGELIST) {
        XtManageChild(list_widget);
        XtManageChild(parent);
        XtVaSetValues(globals.widgets.scrolled_win, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, parent,
                      nullptr);
    } else {
        XtUnmanageChild(parent);
        XtVaSetValues(globals.widgets.scrolled_win, XmNleftAttachment, XmATTACH_FORM, nullptr);
    }
    if (pagelist_procs.shown_changed != nullptr)
        pagelist_procs.shown_changed();
}

// Modes -1 and 0 test each mark first and so set a state, while 1 and 2 flip. Mode 1 starts at
// index 0, that is pages 1, 3, 5; mode 2 at index 1, pages 2, 4, 6.
void pagelist_mark_pages(int mode) {
    if (mode < 0) {
        for (int i = 0; i < total_pages; ++i)
            if (!pageinfo_is_marked(i))
                toggle_one(i);
    } else if (mode == 0) {
        for (int i = 0; i < total_pages; ++i)
            if (pageinfo_is_marked(i))
                toggle_one(i);
    } else if (mode == 1 || mode == 2) {
        for (int i = mode - 1; i < total_pages; i += 2)
            toggle_one(i);
    }
    notify_marks();
}

void toggle_page_mark(int page) {
    toggle_one(page);
    notify_marks();
}
