// Page navigation: making a page current, clamping pages that come from the
// user, and the actions that page through the document.
#include "frame/actions.h"

#include <climits>

#include "base/messages.h"
#include "base/resources.h"
#include "dvi/draw-target.h"
#include "dvi/page-index.h"
#include "frame/action-notices.h"
#include "frame/action-procs.h"
#include "frame/events.h"
#include "frame/magnifier.h"
#include "gui/page-list.h"
#include "gui/statusline.h"

namespace {

// Paging scrolls home unless the user keeps the position.
void (*paging_home())(bool) { return resource.keep_flag ? nullptr : scroll_home; }

// The null check is needed because XFlush() dereferences the display. Flushing sends requests
// still buffered in Xlib without waiting for the next event read.
void flush_display() {
    if (G_display != nullptr)
        XFlush(G_display);
}

// The count of forward-page and back-page, 1 when none was given; returns
// whether one was.
bool paging_count(String *params, Cardinal *num_params, int *n) {
    if (get_int_param(params, num_params, n))
        return true;
    *n = 1;
    return false;
}

// Goes count pages forward (negative: back) from the current page.
void page_by(long long count, bool count_given) {
    // Erased first, so that only the echoed prefix goes and a message about
    // clamping the page stays.
    if (count_given)
        statusline_erase();
    // The sum is formed in long long, so a huge count is clamped instead of overflowing an int.
    // With 6 pages and current page 3, a count of 5 gives 8, which check_goto_page() turns into 5.
    // That call also records the visit in the page history, so nothing here has to.
    goto_page(check_goto_page(static_cast<long long>(current_page) + count), paging_home(), false);
    search_page_changed();
}

// The common part of use-tex-pages and set-keep-flag.
void toggle_setting(Boolean *setting, String *params, Cardinal *num_params, const char *on_text,
                    const char *off_text, const char *preference, XtActionProc action) {
    if (toggle_param_differs(*setting, params, num_params))
        *setting = !*setting;
    // The message, the stored preference and the menu entry are updated from the current value,
    // even when the parameter asked for the state already in force.
    statusline_print(5, "%s", *setting ? on_text : off_text);
    remember_boolean_preference(preference, *setting);
    menu_toggle_changed(action, *setting);
}

} // namespace

// Makes page current without drawing it: the per-page state is reset and EV_NEWPAGE is raised for
// the event loop to act on. home is kept in home_proc, and null means that the position is not to
// be scrolled home. With force, the steps are also run for the page that is already current.
void goto_page(int page, void (*home)(bool), bool force) {
    if (globals.pause.active)
        clear_whole_page_window();
    // With no document open only the number is noted; the range check, the page list and the
    // redraw below are skipped.
    if (globals.dvi_file.bak_fp == nullptr) {
        current_page = page;
        return;
    }
    int new_page = page;
    // An index outside 0 to total_pages - 1 is a caller's error here, not something to clamp.
    // Numbers typed by the user have to pass through check_goto_page() or check_goto_tex_page()
    // first.
    pemu_assert(new_page >= 0 && new_page < total_pages, "new_page in goto_page() out of range");
    if (new_page == current_page && !force)
        return;
    globals.cursor_flags &= ~CURSOR_LINK;
    current_page = new_page;
    home_proc = home;
    globals.warn_specials = resource.warn_spec;
    toolbar_page_changed(new_page);
    pagelist_page_changed(new_page);
    const std::vector<int> &counts = globals.pause.page_counts;
    // Restores how many pauses were already passed on this page, as saved by
    // Act_unpause_or_next(). A page beyond the end of the vector has no saved count and starts at
    // 0.
    globals.pause.count = static_cast<size_t>(new_page) < counts.size() ? counts[static_cast<size_t>(new_page)] : 0;
    globals.src.fwd_box_page = -1;
    globals.ev.flags |= EV_NEWPAGE;
    flush_display();
}

// An item picked in the page list is a visit; the wheel over it only pages.
void pagelist_goto_selected(int page) {
    // goto_page() does not touch the page history, so the visit has to be recorded here.
    page_history_visit(page);
    goto_page(page, paging_home(), false);
    search_page_changed();
}

void pagelist_goto_wheeled(int page) {
    goto_page(page, paging_home(), false);
    search_page_changed();
}

// Clamps a zero-based page to the document, telling the user when it had to, and records the
// result as a visit. Messages show one-based numbers: with 10 pages, page 14 is reported as 15 and
// becomes index 9. The long long parameter lets callers add or negate counts before the range is
// known.
int check_goto_page(long long page) {
    // Without pages there is nothing to clamp to; page 0 is what an empty
    // document has as current page.
    if (total_pages <= 0)
        return 0;
    if (page < 0) {
        ring_bell();
        statusline_print(5, "Can't go to page %lld, going to first page instead", page + 1);
        page = 0;
    } else if (page >= total_pages) {
        ring_bell();
        statusline_print(5, "Can't go to page %lld, going to last page (%d) instead", page + 1, total_pages);
        page = total_pages - 1;
    }
    int result = static_cast<int>(page);
    page_history_visit(result);
    return result;
}

// Takes the same zero-based value as check_goto_page(), but with TeX page numbers in use it looks
// up the page carrying the number page + 1 and returns its index. The index can differ from page,
// so the result must not be used as a page number.
int check_goto_tex_page(long long page) {
    if (!resource.use_tex_pages)
        return check_goto_page(page);
    if (total_pages <= 0)
        return 0;
    long long number = page + 1;
    // The lookup takes an int, so a number that does not fit counts as not found instead of being
    // truncated to some other page's number.
    int index = (number >= INT_MIN && number <= INT_MAX) ? pageinfo_get_index_of_number(static_cast<int>(number))
                                                         : -1;
    if (index < 0) {
        ring_bell();
        // A number that was not found has no nearest page to clamp to, so its size decides: above
        // 1 it leads to the last page, otherwise to the first. For example, page 499 asks for
        // number 500 and ends on the last page, while page -3 asks for -2 and ends on the first.
        if (page > 0) {
            statusline_print(5, "Can't go to page %lld, going to last page instead", number);
            index = total_pages - 1;
        } else {
            statusline_print(5, "Can't go to page %lld, going to first page instead", number);
            index = 0;
        }
    }
    page_history_visit(index);
    return index;
}

void Act_forward_page(Widget, XEvent *, String *params, Cardinal *num_params) {
    if (block_this_mouse_event())
        return;
    int n = 1;
    bool count_given = paging_count(params, num_params, &n);
    // A count of 0 asks for a redraw. It is tested before the last-page check so that it works on
    // the last page too, and it raises EV_NEWPAGE itself because goto_page() would return early
    // for an unchanged page.
    if (n == 0) {
        globals.src.fwd_box_page = -1;
        search_result_dropped();
        globals.ev.flags |= EV_NEWPAGE;
        flush_display();
        statusline_print(5, "Page redrawn.");
        return;
    }
    if (current_page >= total_pages - 1) {
        ring_bell();
        statusline_print(5, "Last page of DVI file");
        return;
    }
    page_by(n, count_given);
}

void Act_back_page(Widget, XEvent *, String *params, Cardinal *num_params) {
    if (block_this_mouse_event())
        return;
    int n = 1;
    bool count_given = paging_count(params, num_params, &n);
    if (current_page == 0) {
        ring_bell();
        statusline_print(5, "First page of DVI file");
        return;
    }
    // Widened before negating, since the negative of INT_MIN does not fit an int.
    page_by(-static_cast<long long>(n), count_given);
}

void Act_goto_page(Widget, XEvent *, String *params, Cardinal *num_params) {
    if (block_this_mouse_event())
        return;
    warn_too_many_params("goto-page()", params, num_params, 1);
    // Whether the last page was asked for is kept apart from the page
    // number: with TeX page numbers, a number can equal the last index.
    bool last_page = false;
    bool prefix_used = false;
    long long index = 0;
    // A parameter wins over a typed prefix, and with neither the last page is meant. A parameter
    // beginning with 'e' also means the last page.
    if (const char *p = first_param(params, num_params)) {
        if (p[0] == 'e') {
            last_page = true;
        } else {
            int n = 0;
            get_int_param(params, num_params, &n);
            // Converts the user's number to a zero-based index. If index 9 was declared to be page
            // 1, the offset is 1 - 9 = -8, so asking for 3 gives 3 + 8 = 11, two pages further on.
            index = static_cast<long long>(n) - globals.page_number_offset;
        }
    } else {
        int n = 0;
        if (get_prefix_value(&n)) {
            prefix_used = true;
            index = static_cast<long long>(n) - globals.page_number_offset;
        } else {
            last_page = true;
        }
    }
    // Only an echoed prefix is erased, and before the page is checked, so that a message about
    // clamping stays visible.
    if (prefix_used)
        statusline_erase();
    int page = last_page ? check_goto_page(static_cast<long long>(total_pages) - 1) : check_goto_tex_page(index);
    goto_page(page, paging_home(), false);
    search_page_changed();
}

void Act_declare_page_number(Widget, XEvent *event, String *params, Cardinal *num_params) {
    if (block_this_mouse_event())
        return;
    if (resource.mouse_mode == 2) {
        // In ruler mode the key reports the ruler's distance instead.
        show_ruler_distance(event, true);
        return;
    }
    int n = 0;
    if (!get_int_param(params, num_params, &n))
        n = 0;
    // Stores the declared number minus the current index, which Act_goto_page() subtracts again.
    // Without a parameter n is 0, so the current page becomes number 0.
    globals.page_number_offset = clamp_to_int(static_cast<long long>(n) - current_page);
    statusline_print(5, "Current page number set to %d", n);
}

void Act_use_tex_pages(Widget, XEvent *, String *params, Cardinal *num_params) {
    if (block_this_mouse_event())
        return;
    toggle_setting(&resource.use_tex_pages, params, num_params, "Using TeX page numbers for \"g\", goto-page()",
                   "Using physical page numbers for \"g\", goto-page()", "useTeXPages", Act_use_tex_pages);
    // Runs after the toggle so that the relabelling sees the new setting.
    pagelist_relabel();
}

void Act_set_keep_flag(Widget, XEvent *, String *params, Cardinal *num_params) {
    if (block_this_mouse_event())
        return;
    toggle_setting(&resource.keep_flag, params, num_params, "Keeping position when switching pages",
                   "Not keeping position when switching pages", "keepPosition", Act_set_keep_flag);
}

void Act_toggle_mark(Widget, XEvent *, String *params, Cardinal *num_params) {
    if (block_this_mouse_event())
        return;
    // Marks need an open document and a visible page list; otherwise the action does nothing,
    // without a message.
    if (globals.dvi_file.bak_fp == nullptr || !(resource.expert_mode & XPRT_SHOW_PAGELIST))
        return;
    int n = 0;
    if (first_param(params, num_params) != nullptr) {
        get_int_param(params, num_params, &n);
        if (n < -1 || n > 2) {
            ring_bell();
            statusline_print(5, "Possible arguments: none (toggle current), -1 (mark all), 0 (unmark all), "
                                "1 (toggle odd), 2 (toggle even)");
            return;
        }
        pagelist_mark_pages(n);
        return;
    }
    if (get_prefix_value(&n)) {
        statusline_erase();
        pagelist_mark_pages(n);
        return;
    }
    toggle_page_mark(current_page);
}

void Act_unpause_or_next(Widget w, XEvent *event, String *params, Cardinal *num_params) {
    if (!globals.pause.active) {
        Act_down_or_next(w, event, params, num_params);
        return;
    }
    if (block_this_mouse_event())
        return;
    ++globals.pause.count;
    std::vector<int> &counts = globals.pause.page_counts;
    // Saves the new count for this page so that goto_page() can restore it when the user comes
    // back. The bounds check skips pages for which the vector has no entry.
    if (current_page >= 0 && static_cast<size_t>(current_page) < counts.size())
        counts[static_cast<size_t>(current_page)] = globals.pause.count;
    redraw_page();
}
