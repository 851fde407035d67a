// The event loop: read_events is the single place that waits; do_pages
// serves the event flags one at a time.
#include "frame/events.h"

#include <Xm/Xm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <vector>

#include "base/messages.h"
#include "base/resources.h"
#include "base/signals.h"
#include "dvi/colors.h"
#include "dvi/draw-target.h"
#include "dvi/dvi-draw.h"
#include "dvi/dvi-init.h"
#include "dvi/page-index.h"
#include "frame/actions.h"
#include "frame/find-string.h"
#include "frame/instance-requests.h"
#include "frame/history-actions.h"
#include "frame/magnifier.h"
#include "frame/pemu.h"
#include "gui/message-window.h"
#include "gui/search-dialog.h"
#include "gui/statusline.h"
#include "dvi/ps-procs.h"
#include "services/client.h"
#include "services/figure-files.h"
#include "gui/tip.h"
#include "services/file-history.h"
#include "services/page-history.h"
#include "services/ghostscript.h"
#include "frame/source-actions.h"
#include "services/source-special.h"

// The last known scroll bar positions, written by the two handlers at the end of this file and
// after a change to or from full screen.
int saved_x_scroll = 0, saved_y_scroll = 0;
// Looked at in dispatch_x_event after an event has been fetched and before it is handled, so that
// the event meets the new size.
bool resize_pending = false;

namespace {

// How many drawing steps pass before drawing_step looks at the events again. A smaller number
// reacts faster but slows the drawing.
constexpr int poll_interval = 70;

// The last Expose came from the page window of a document with source
// specials while the magnifier was not shown: the instance the user looks
// at goes first in the instance list, where an editor's forward search
// will find it.
bool page_exposed = false;

// Reads the redraw region, so expose_redraw must have filled that in first. A region one pixel
// high, or one that starts at column 1, leaves the list alone, as does a window whose base is not
// at the origin.
void move_to_front_of_instances(const win_rec &w) {
    const redraw_box &r = globals.redraw_region;
    Widget top = globals.widgets.top_level;
    if (!page_exposed || r.min_x == 1 || r.max_y - r.min_y == 1 || w.base_x != 0 || w.base_y != 0 ||
        top == nullptr || !XtIsRealized(top))
        return;
    update_instance_list(XtWindow(top), true);
}

// Waits for the X connection, the signal wake-up pipe and the watched
// descriptors. poll() has no limit on descriptor numbers, and the wake-up
// pipe closes the gap between the look at the signal flags and the wait.
// The wait unblocks the program's signals, should a processor have nested
// this loop while they are blocked.
void wait_for_input() {
    // The first two places are fixed: the X connection, then the wake-up pipe. Watched descriptors
    // start at index 2, so watched[i] belongs to fds[i + 2].
    std::vector<pollfd> fds;
    fds.push_back({ConnectionNumber(G_display), POLLIN, 0});
    fds.push_back({signal_wakeup_fd(), POLLIN, 0});
    std::vector<io_rec *> watched;
    for (io_rec *ip = io_recs; ip != nullptr; ip = ip->next) {
        short events = 0;
        if (ip->xio_events & IO_READ)
            events |= POLLIN;
        if (ip->xio_events & IO_WRITE)
            events |= POLLOUT;
        // A watch that asks for nothing is left out of both lists, which keeps their indices in
        // step.
        if (events == 0)
            continue;
        fds.push_back({ip->fd, events, 0});
        watched.push_back(ip);
    }
    if (debugging(DBG_EVENT))
        std::fprintf(stderr, "%s:%d: NOT have_poll!\n", "events.cpp", __LINE__);
    // ppoll puts this mask in place and starts to wait in one step. A signal can therefore not
    // arrive between the two and go unnoticed.
    const sigset_t mask = wait_signal_mask();
    int n;
    do {
        n = ppoll(fds.data(), fds.size(), nullptr, &mask);
    } while (n < 0 && errno == EAGAIN);
    // An interrupted wait is no error: returning lets read_events look at the signal flags again.
    // Only EAGAIN is retried on the spot.
    if (n < 0) {
        if (errno != EINTR)
            perror("pemu: select");
        return;
    }
    // Unread bytes would make the next wait return at once, over and over.
    if (fds[1].revents & POLLIN)
        drain_signal_wakeup();
    // Walks the list collected before the wait, not the live one, because the procedures called
    // here may add or remove watches.
    for (size_t i = 0; i < watched.size(); ++i) {
        io_rec *ip = watched[i];
        // A procedure may have removed this watch or others.
        if (!io_watched(ip))
            continue;
        short rev = fds[i + 2].revents;
        // poll reports hang-ups and errors without being asked. They go to the reader, which can
        // then find the end of the data. Ignored, they would wake the loop again at once.
        if ((rev & (POLLIN | POLLHUP | POLLERR)) && (ip->xio_events & IO_READ) && ip->read_proc) {
            if (debugging(DBG_EVENT))
                std::fprintf(stderr, "%s:%d: reading from %d\n", "events.cpp", __LINE__, ip->fd);
            ip->read_proc(ip->fd);
        }
        // Asked a second time because the read procedure may have removed its own watch.
        if (!io_watched(ip))
            continue;
        if ((rev & (POLLOUT | POLLERR)) && (ip->xio_events & IO_WRITE) && ip->write_proc) {
            if (debugging(DBG_EVENT))
                std::fprintf(stderr, "%s:%d: writing to %d\n", "events.cpp", __LINE__, ip->fd);
            ip->write_proc(ip->fd);
        }
    }
}

void dispatch_x_event() {
    XEvent event;
    XtAppNextEvent(G_app_context, &event);
    tip_handle_event(G_app_context, &event);
    if (resize_pending)
        handle_pending_resize();
    // The magnifier's exposures are handled by hand and return before XtDispatchEvent. The null
    // widget is fine, since the handler goes by the window record alone.
    if (event.type == Expose && magnifier_win.win != 0 && event.xexpose.window == magnifier_win.win) {
        if (magnifier_exposed())
            expose_event_handler(nullptr, &magnifier_win, &event, nullptr);
        return;
    }
    // What the magnifier's scrolling could not copy.
    if (event.type == GraphicsExpose && magnifier_win.win != 0 &&
        event.xgraphicsexpose.drawable == magnifier_win.win) {
        expose_event_handler(nullptr, &magnifier_win, &event, nullptr);
        return;
    }
    // The translations are installed before the dispatch, so that this very key press is looked up
    // in them.
    if (event.type == KeyPress && globals.widgets.top_level != nullptr && globals.widgets.clip_widget != nullptr &&
        event.xkey.window == XtWindow(globals.widgets.clip_widget))
        install_base_translations();
    XtDispatchEvent(&event);
}

void choose_cursor() {
    // The round trip brings in whatever the server has already sent. If events are waiting,
    // EV_CURSOR stays set and the choice is made once they are dealt with, which avoids flicker
    // between cursors.
    XSync(G_display, False);
    if (XPending(G_display) > 0)
        return;
    // The order of the tests is the ranking: a drag beats the mouse mode, and the mode beats most
    // of the rest. Over a link, mode 1 still shows the link cursor, but mode 2 keeps the ruler's.
    unsigned f = globals.cursor_flags;
    Cursor c;
    if (f & CURSOR_DRAG_V)
        c = globals.cursor.drag_v;
    else if (f & CURSOR_DRAG_H)
        c = globals.cursor.drag_h;
    else if (f & CURSOR_DRAG_A)
        c = globals.cursor.drag_a;
    else if (resource.mouse_mode == 2)
        c = globals.cursor.rule;
    else if (resource.mouse_mode == 1)
        c = (f & CURSOR_LINK) ? globals.cursor.link : globals.cursor.text;
    else if (f & CURSOR_LINK)
        c = globals.cursor.link;
    else if (f & CURSOR_MAG)
        c = globals.cursor.mag;
    else if (f & CURSOR_CORRUPTED)
        c = globals.cursor.corrupted;
    else if (globals.pause.active)
        c = globals.cursor.pause;
    else
        c = globals.cursor.ready;
    if (page_win.win != 0)
        XDefineCursor(G_display, page_win.win, c);
    globals.ev.flags &= ~EV_CURSOR;
}

void serve_page_change() {
    // Cleared before the work, so that a request raised while loading or drawing survives for the
    // next turn. Pending exposures go too, as the redraw covers them.
    globals.ev.flags &= ~(EV_NEWPAGE | EV_PS_TOGGLE | EV_EXPOSE);
    if (ps_on_page && magnifier_win.win == 0) {
        erasepage_gs();
        ps_on_page = false;
    }
    if (globals.ev.flags & EV_RELOAD) {
        globals.ev.flags &= ~EV_RELOAD;
        // Taken and reset before the load, so that the wish for silence holds for this one reload
        // only.
        bool quiet = globals.ev.quiet_reload;
        globals.ev.quiet_reload = false;
        dvi_error_code err = DVI_OK;
        if (load_dvi_file(true, &err) && !quiet)
            statusline_print(5, "File reloaded.");
        // The figures may have changed with the file.
        clear_figure_cache();
        if (resource.gs_alpha)
            psp.destroy();
    }
    if (globals.ev.flags & EV_NEWDOC) {
        globals.ev.flags &= ~EV_NEWDOC;
        debug_line(DBG_EVENT, "EV_NEWDOC!");
        debug_line(DBG_FILES, "current page: %d", current_page);
        dvi_error_code err = DVI_OK;
        bool opened = load_dvi_file(true, &err);
        if (opened) {
            statusline_append(5, "Opened ", "Opened \"%s\"", globals.dvi_name.c_str());
            debug_line(DBG_FILES, "Adding to history: |%s|\n", globals.dvi_name.c_str());
            // True means that the name was not yet in the history, so the menu gains an entry.
            // Otherwise the menu is only refreshed.
            if (file_history_push(globals.dvi_name.c_str())) {
                debug_line(DBG_FILES, "New entry!");
                if (file_history_menu_procs.add_entry != nullptr)
                    file_history_menu_procs.add_entry();
            } else {
                debug_line(DBG_FILES, "Existing entry!\n");
                if (file_history_menu_procs.refresh != nullptr)
                    file_history_menu_procs.refresh();
            }
        }
        // Done even when the file could not be opened. The page history is told which of the two
        // happened.
        figure_cache_new_file();
        page_history_document_opened(opened);
    }
    // A page asked for together with the file: drawn on the next turn.
    if (serve_pending_page_request() && (globals.ev.flags & EV_NEWPAGE))
        return;
    // The page is about to be drawn afresh, so regions collected until now would only cause a
    // second drawing.
    clear_expose_region(page_win);
    clear_expose_region(magnifier_win);
    if (globals.dvi_file.bak_fp != nullptr) {
        debug_line(DBG_EVENT, "redraw_page()");
        redraw_page();
    } else {
        debug_line(DBG_EVENT, "dvi_file_changed()");
        dvi_file_changed();
    }
}

void serve_expose() {
    // One window is served per turn, the magnifier first. If the page has a region waiting as
    // well, EV_EXPOSE stays set and brings the loop back for it.
    if (!expose_box_empty(magnifier_win)) {
        if (expose_box_empty(page_win))
            globals.ev.flags &= ~EV_EXPOSE;
        expose_redraw(magnifier_win);
        redraw_magnifier_ticks();
    } else {
        globals.ev.flags &= ~EV_EXPOSE;
        if (!expose_box_empty(page_win))
            expose_redraw(page_win);
    }
}

void serve_source_special() {
    if (!globals.src.fwd_string.empty()) {
        // When the file has changed, the request and EV_SRC both stay as they are, and the search
        // runs on a later turn against the new contents.
        if (dvi_file_changed())
            return;
        // A copy, so that the search does not depend on the shared string staying unchanged while
        // it runs.
        std::string request = globals.src.fwd_string;
        source_forward_search(request.c_str());
        globals.ev.flags &= ~EV_SRC;
        globals.src.fwd_string.clear();
        if (Widget top = globals.widgets.top_level; top != nullptr && XtIsRealized(top))
            XMapRaised(G_display, XtWindow(top));
        raise_message_windows();
    } else if (src_click_point.x != -1) {
        if (dvi_file_changed())
            return;
        src_click_point_rec at = src_click_point;
        // An x of -1 marks that no click is waiting. It is reset before the search, so the same
        // click is not served twice.
        src_click_point.x = -1;
        globals.ev.flags &= ~EV_SRC;
        source_reverse_search(at.x, at.y, true);
    } else {
        globals.ev.flags &= ~EV_SRC;
        source_special_show(src_show_all);
    }
}

// Serves the first flag that is set, in order of importance.
void serve_one_flag() {
    // Works from one look at the flags and serves a single one. Anything more important raised
    // meanwhile, such as a page change, is then served first on the next turn.
    unsigned f = globals.ev.flags;
    if (f & EV_GE_NEWPAGE) {
        serve_page_change();
    } else if (f & EV_FILEHIST_GOTO_PAGE) {
        globals.ev.flags &= ~EV_FILEHIST_GOTO_PAGE;
        go_to_remembered_page();
    } else if (f & EV_PAGEHIST_INSERT) {
        globals.ev.flags &= ~EV_PAGEHIST_INSERT;
        page_history_insert(current_page);
    } else if (f & EV_FIND_CANCEL) {
        globals.ev.flags &= ~EV_FIND_CANCEL;
    } else if (f & EV_ANCHOR) {
        globals.cursor_flags &= ~CURSOR_LINK;
        // EV_ANCHOR is cleared only after the search. A changed file leaves it set, so the jump is
        // tried again once the file has been loaded.
        if (!dvi_file_changed()) {
            std::string anchor = pending_anchor;
            anchor_search(anchor.c_str());
            globals.ev.flags &= ~EV_ANCHOR;
        }
    } else if (f & EV_SRC) {
        serve_source_special();
    } else if (f & EV_FIND) {
        if (!dvi_file_changed()) {
            globals.ev.flags &= ~EV_FIND;
            const char *term = resource.find_string;
            // The term is handed over once. The next request finds null here unless a new term is
            // set, and the second argument of the search tells the two cases apart.
            resource.find_string = nullptr;
            dvi_find_string(term, term == nullptr);
        }
    } else if (f & EV_MAG_MOVE) {
        update_magnifier_position();
    } else if (f & EV_EXPOSE) {
        serve_expose();
    } else if (f & EV_CURSOR) {
        choose_cursor();
    }
}

[[noreturn]] void do_batch_pages() {
    read_events(EV_GE_IDLE);
    for (int page = 0; page < total_pages; ++page) {
        current_page = page;
        home_proc = resource.keep_flag ? nullptr : scroll_home;
        globals.warn_specials = resource.warn_spec;
        // A page is drawn again for as long as drawing it raises a page change, a reload or a new
        // document. Otherwise the loop moves on to the next page.
        for (;;) {
            redraw_page();
            read_events(EV_NOWAIT);
            if (!(globals.ev.flags & (EV_NEWPAGE | EV_RELOAD | EV_NEWDOC)))
                break;
            globals.ev.flags = EV_IDLE;
        }
    }
    pemu_exit(0);
    // Keeps the promise of [[noreturn]] should pemu_exit ever come back.
    std::exit(0);
}

} // namespace

// Returns those flags of the mask that are set and sleeps as long as there are none. Signals and
// waiting X events come first, so a flag is reported only when the X queue is empty. The flags are
// not cleared here: that is left to whoever serves them.
unsigned read_events(unsigned mask) {
    if (debugging(DBG_EVENT))
        std::fprintf(stderr, "%s:%d: read_events %u\n", "events.cpp", __LINE__, mask);
    for (;;) {
        // Every handled event gives the drawing a full interval again before drawing_step next
        // calls in here.
        globals.ev.ctr = poll_interval;
        for (;;) {
            if (sig_flags != 0) {
                if (debugging(DBG_EVENT))
                    std::fprintf(stderr, "%s:%d: (flaky) sig_flags = %d\n", "events.cpp", __LINE__,
                                 static_cast<int>(sig_flags.load()));
                serve_signal_flags();
            }
            if (XPending(G_display) > 0) {
                dispatch_x_event();
                break; // back to resetting the counter
            }
            if (globals.ev.flags & mask)
                return globals.ev.flags & mask;
            // Afterwards the loop looks at everything again from the start, because the wait does
            // not say what woke it.
            wait_for_input();
        }
    }
}

// To be called often while drawing: most calls only count down, and each 70th handles events.
void drawing_step() {
    if (--globals.ev.ctr > 0)
        return;
    if (read_events(EV_NOWAIT) & EV_GE_MAG_GONE) {
        // The exception is thrown only while abort_depth is above 0. Otherwise the drawing goes on
        // and the flag waits for the event loop.
        if (globals.ev.abort_depth > 0)
            throw draw_abort{};
    }
}

// Pages count from 0 inside the program and from 1 for the user, so page 0 is reported as "Page
// 1". With first unset, the error shows only in the status line, which spares the user a window
// for each one.
void show_page_error(int page, const std::string &message, bool first) {
    statusline_print(10, "Page %d: %s", page + 1, message.c_str());
    if (!first)
        return;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", globals.program_name.c_str(), message.c_str());
    show_message(globals.widgets.top_level, MSG_ERROR, nullptr,
                 "Page %d is damaged and could not be drawn in full:\n%s", page + 1, message.c_str());
}

// Never returns. A flag that its server leaves set makes the next read_events return without
// waiting, which is how postponed work is tried again.
void do_pages() {
    if (debugging(DBG_BATCH))
        do_batch_pages();
    for (;;) {
        read_events(EV_GE_IDLE);
        if (debugging(DBG_EVENT))
            std::fprintf(stderr, "globals.ev.flags: %d; ev_newpage: %d, ev_newdoc: %d, ev_reload: %d\n",
                         globals.ev.flags, EV_NEWPAGE, EV_NEWDOC, EV_RELOAD);
        serve_one_flag();
        XFlush(G_display);
    }
}

void redraw_page() {
    debug_line(DBG_FILES, "Redraw page on %p", static_cast<void *>(globals.dvi_file.bak_fp));
    if (globals.dvi_file.bak_fp == nullptr)
        return;
    // The size and background of the page are read below, so the scan must have reached the page
    // first. If the scan brings up a newer request, the redraw stops and leaves it to the event
    // loop.
    if (scanned_page < current_page) {
        if (debugging(DBG_FILES))
            std::fprintf(stderr, "redraw_page: scanned_page = %d, current_page = %d, prescanning %p\n",
                         scanned_page, current_page, static_cast<void *>(globals.dvi_file.bak_fp));
        prescan(globals.dvi_file.bak_fp);
        if (globals.ev.flags & EV_GE_NEWPAGE)
            return;
    }
    debug_line(DBG_FILES, "redraw_page: current_page = %d", current_page);
    // Pages may differ in size. The layout is redone only when this page's size is not the one in
    // force.
    if (pageinfo_get_window_width(current_page) != globals.page.unshrunk_w ||
        pageinfo_get_window_height(current_page) != globals.page.unshrunk_h) {
        debug_line(DBG_FILES, "NEW SIZE: %dx%d", pageinfo_get_window_width(current_page),
                   pageinfo_get_window_height(current_page));
        globals.page.unshrunk_w = pageinfo_get_window_width(current_page);
        globals.page.unshrunk_h = pageinfo_get_window_height(current_page);
        init_page();
        set_draw_widget_size();
    }
    if (home_proc != nullptr) {
        void (*proc)(bool) = home_proc;
        // Taken off before the call, so the move to the home position happens once for each
        // request.
        home_proc = nullptr;
        proc(false);
        // Scrolling causes events of its own. Handling them here shows whether a new page was
        // asked for. The exposures among them are dropped below, as the whole visible part is
        // drawn anyway.
        if (read_events(EV_NOWAIT) & EV_GE_NEWPAGE)
            return;
        clear_expose_region(page_win);
    }
    use_page_background(page_background_color(current_page));
    if (!globals.pause.active && page_win.win != 0)
        clear_window_for_page();
    // A server that keeps the hidden parts gets the whole page drawn. Otherwise only what the clip
    // window shows is drawn.
    if (page_backing_store != NotUseful) {
        page_win.min_x = 0;
        page_win.max_x = globals.page.w;
        page_win.min_y = 0;
        page_win.max_y = globals.page.h;
    } else {
        Position x = 0, y = 0;
        XtVaGetValues(globals.widgets.draw_widget, XmNx, &x, XmNy, &y, nullptr);
        Dimension cw = 0, ch = 0;
        XtVaGetValues(globals.widgets.clip_widget, XmNwidth, &cw, XmNheight, &ch, nullptr);
        // The drawing area moves to negative positions as the page is scrolled: at x = -120 in a
        // clip window 800 wide, columns 120 to 920 are drawn.
        page_win.min_x = -x;
        page_win.max_x = -x + cw;
        page_win.min_y = -y;
        page_win.max_y = -y + ch;
    }
    expose_redraw(page_win);
    scroll_to_search_target();
}

void expose_redraw(win_rec &w) {
    current_win = w;
    // The window's region is relative to the window, and the base turns it into page coordinates.
    // For a window with base 300, column 10 becomes 310.
    globals.redraw_region.min_x = w.base_x + w.min_x;
    globals.redraw_region.max_x = w.base_x + w.max_x;
    globals.redraw_region.min_y = w.base_y + w.min_y;
    globals.redraw_region.max_y = w.base_y + w.max_y;
    // Emptied before the drawing, not after it: exposures that arrive while the page is being
    // drawn then gather in a fresh region and are not lost.
    clear_expose_region(w);
    move_to_front_of_instances(w);
    debug_line(DBG_EVENT, "Redraw %d x %d at (%d, %d) (base=%d,%d)",
               globals.redraw_region.max_x - globals.redraw_region.min_x,
               globals.redraw_region.max_y - globals.redraw_region.min_y, globals.redraw_region.min_x,
               globals.redraw_region.min_y, current_win.base_x, current_win.base_y);
    // With EV_CURSOR already set, a choice of cursor is still due, so nothing is done. Otherwise
    // the drawing cursor is shown, except during a drag, and the flag makes choose_cursor replace
    // it when the program is idle.
    if (!(globals.ev.flags & EV_CURSOR)) {
        if (!(globals.cursor_flags & (CURSOR_DRAG_V | CURSOR_DRAG_H | CURSOR_DRAG_A)) && page_win.win != 0) {
            debug_line(DBG_EVENT, "Cursor: %ld", static_cast<long>(globals.cursor.drawing));
            XDefineCursor(G_display, page_win.win,
                          resource.mouse_mode == 2 ? globals.cursor.rule : globals.cursor.drawing);
            XFlush(G_display);
        }
        globals.ev.flags |= EV_CURSOR;
    }
    // A start of ghostscript that the start-up prescan put off: now that
    // the page window exists, before the page is drawn.
    if (gs_postponed && w.win == page_win.win && page_win.win != 0) {
        gs_resume_prescan();
        // The resumed scan may have asked for a new page. Drawing the old one first would be
        // wasted.
        if (globals.ev.flags & EV_GE_NEWPAGE)
            return;
    }
    draw_page();
    globals.warn_specials = false;
}

// Only records the damage, and the drawing follows from the event loop. The closure must be the
// record of the window that was exposed.
void expose_event_handler(Widget, XtPointer closure, XEvent *ev, Boolean *) {
    auto *w = static_cast<win_rec *>(closure);
    if (ev->type != Expose && ev->type != GraphicsExpose)
        return;
    // A GraphicsExpose leaves the mark as it was, since it comes from copying within the window
    // and not from the window being uncovered.
    if (ev->type == Expose)
        page_exposed = w == &page_win && magnifier_win.win == 0 && src_specials_seen;
    // The server has cleared it: shown no longer as the last pass left it.
    window_drawn_over(w->win, ev->xexpose.x, ev->xexpose.y, static_cast<unsigned>(ev->xexpose.width),
                      static_cast<unsigned>(ev->xexpose.height));
    // Reading a GraphicsExpose through xexpose works because both structures have the position and
    // size at the same places.
    expose_region_add(*w, ev->xexpose.x, ev->xexpose.y, static_cast<unsigned>(ev->xexpose.width),
                      static_cast<unsigned>(ev->xexpose.height));
}

// Asks the bar itself for its value, so the event that led here does not matter.
void save_x_scroll_position(Widget w, XtPointer, XEvent *, Boolean *) {
    int value = 0;
    XtVaGetValues(w, XmNvalue, &value, nullptr);
    saved_x_scroll = value;
}

void save_y_scroll_position(Widget w, XtPointer, XEvent *, Boolean *) {
    int value = 0;
    XtVaGetValues(w, XmNvalue, &value, nullptr);
    saved_y_scroll = value;
}
