// The main window: widget tree, initial geometry, realisation, full
// screen and titles.
#include "frame/pemu.h"

#include <Xm/List.h>
#include <Xm/MainW.h>
#include <Xm/DrawingA.h>
#include <Xm/Protocols.h>
#include <Xm/ScrolledW.h>
#include <X11/Xmu/Editres.h>

#include <algorithm>

#include "base/messages.h"
#include "base/resources.h"
#include "dvi/page-index.h"
#include "frame/actions.h"
#include "frame/events.h"
#include "frame/instance-requests.h"
#include "gui/page-list.h"
#include "gui/statusline.h"
#include "gui/toolbar.h"
#include "gui/x_util.h"
#include "services/ghostscript.h"

namespace {

void gs_message_handler(Widget, XtPointer, XEvent *event, Boolean *) { gs_client_message(*event); }

// ---------------------------------------------------------------- widgets

Widget page_list = nullptr;
Widget statusline_widget = nullptr;

// The value is fetched through a pointer without a type check, so h must stay a Dimension, the
// type of XmNheight. A null widget counts as 0 high, which lets callers add up optional parts.
Dimension widget_height(Widget w) {
    Dimension h = 0;
    if (w != nullptr)
        XtVaGetValues(w, XmNheight, &h, nullptr);
    return h;
}

// A frame not yet laid out has no height of its own: ask what it wants.
Dimension preferred_height(Widget w) {
    if (w == nullptr)
        return 0;
    XtWidgetGeometry reply = {};
    XtQueryGeometry(w, nullptr, &reply);
    // The border counts on both sides: a wish of 30 with a border of 1 makes 32. A widget that is
    // already higher keeps its present height.
    return std::max(widget_height(w), static_cast<Dimension>(reply.height + 2 * reply.border_width));
}

void override_translations(Widget w, const char *table) {
    if (w == nullptr || table == nullptr || *table == '\0')
        return;
    // Overriding merges the table into the widget's own, and where both bind the same event the
    // new entry wins. The order of the calls in create_main_widgets therefore decides which
    // binding remains.
    XtOverrideTranslations(w, XtParseTranslationTable(table));
}

} // namespace

// Builds the tree inside form and reports in *add_w and *add_h how much the shown parts around the
// page take. compute_initial_geometry needs these sums, so it has to run afterwards, and
// realize_main_window after that.
void create_main_widgets(Widget toolbar, Widget form, int *add_w, int *add_h) {
    Arg args[16];
    int n = 0;
    // With this policy the list tries to grow to its longest entry instead of getting a horizontal
    // scroll bar. The form attachments below set the width of the column.
    XtSetArg(args[n], XmNlistSizePolicy, XmVARIABLE); n++;
    XtSetArg(args[n], XmNwidth, resource.pagelist_width); n++;
    XtSetArg(args[n], XmNheight, static_cast<Dimension>(globals.page.h)); n++;
    page_list = XmCreateScrolledList(form, const_cast<char *>("PageList"), args, static_cast<Cardinal>(n));
    Widget list_sw = XtParent(page_list);
    // The right side hangs on the form's left edge with a negative offset, which fixes the
    // column's width: with pagelist_width 60 it ends 60 pixels from the left, however wide the
    // form becomes.
    XtVaSetValues(list_sw, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 2, XmNbottomAttachment, XmATTACH_FORM,
                  XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 2, XmNrightAttachment,
                  XmATTACH_OPPOSITE_FORM, XmNrightOffset, -static_cast<int>(resource.pagelist_width),
                  XmNresizable, True, nullptr);
    XtManageChild(page_list);
    // The scrolled list comes managed: a hidden list would lie over the page.
    if (resource.expert_mode & XPRT_SHOW_PAGELIST)
        XtManageChild(list_sw);
    else
        XtUnmanageChild(list_sw);

    // The page area starts beside the list when that is shown, else at the form's edge.
    // XmNleftWidget is given in both cases but counts only with XmATTACH_WIDGET. Automatic
    // scrolling makes the widget create its own clip window and scroll bars.
    globals.widgets.scrolled_win = XtVaCreateWidget(
        "mainWindow", xmScrolledWindowWidgetClass, form, XmNscrollingPolicy, XmAUTOMATIC, XmNleftAttachment,
        (resource.expert_mode & XPRT_SHOW_PAGELIST) ? XmATTACH_WIDGET : XmATTACH_FORM, XmNleftWidget, list_sw,
        XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
        XmNresizable, True, XmNallowResize, True, XmNborderWidth, 0, nullptr);
    XtManageChild(globals.widgets.scrolled_win);
    XtManageChild(form);
    // The scroll bars are children the scrolled window made itself, so they are looked up by their
    // Motif names. realize_main_window asserts that both were found.
    globals.widgets.x_bar = XtNameToWidget(globals.widgets.scrolled_win, "HorScrollBar");
    globals.widgets.y_bar = XtNameToWidget(globals.widgets.scrolled_win, "VertScrollBar");

    // The drawing area has the full size of the page and the scrolled window shows a part of it.
    // Without margins or resizing by Motif, its size remains what the program sets.
    globals.widgets.draw_widget = XtVaCreateWidget(
        "drawing", xmDrawingAreaWidgetClass, globals.widgets.scrolled_win, XmNwidth,
        static_cast<Dimension>(globals.page.w), XmNheight, static_cast<Dimension>(globals.page.h),
        XmNhighlightThickness, 0, XmNresizePolicy, XmRESIZE_NONE, XmNbackground, resource.back_Pixel,
        XmNmarginWidth, 0, XmNmarginHeight, 0, nullptr);
    pemu_assert(XtParent(globals.widgets.draw_widget) != nullptr, "XtParent(globals.widgets.draw_widget) != NULL");
    XtVaGetValues(globals.widgets.scrolled_win, XmNclipWindow, &globals.widgets.clip_widget, nullptr);
    if (globals.widgets.clip_widget != nullptr)
        XtVaSetValues(globals.widgets.clip_widget, XmNbackground, resource.back_Pixel, nullptr);

    // The toolbar goes into the place of the main window's command area and the form is its work
    // area. The scroll bars are null here because they belong to the scrolled window inside the
    // form.
    XmMainWindowSetAreas(globals.widgets.main_window, globals.widgets.menu_bar, toolbar, nullptr, nullptr, form);
    XtVaSetValues(globals.widgets.scrolled_win, XmNworkWindow, globals.widgets.draw_widget, nullptr);
    XtManageChild(globals.widgets.draw_widget);

    statusline_widget = create_statusline(globals.widgets.main_window);
    XtVaSetValues(globals.widgets.main_window, XmNmessageWindow, statusline_widget, nullptr);
    toggle_statusline();
    XtManageChild(globals.widgets.main_window);

    if (toolbar != nullptr && (resource.expert_mode & XPRT_SHOW_TOOLBAR)) {
        if (!resource.toolbar_unusable)
            XtManageChild(toolbar);
        else
            statusline_print(30, "Error creating the toolbar pixmaps - toolbar is disabled!");
    }
    if ((resource.expert_mode & XPRT_SHOW_MENUBAR) && globals.widgets.menu_bar != nullptr)
        XtManageChild(globals.widgets.menu_bar);
    XmAddTabGroup(globals.widgets.draw_widget);

    // A missing toolbar or row leaves null here, which override_translations skips, so the loops
    // below need no tests of their own.
    Widget toolbar_row = toolbar != nullptr ? XtNameToWidget(toolbar, "toolBar") : nullptr;
    // The keys go to all of these widgets, since a key press is handled by whichever of them gets
    // it. The mouse tables below are kept to the drawing area and its clip window.
    for (Widget w : {globals.widgets.main_window, toolbar, toolbar_row, page_list, globals.widgets.scrolled_win,
                     globals.widgets.draw_widget, globals.widgets.clip_widget}) {
        override_translations(w, key_table);
        override_translations(w, digit_table);
    }
    for (Widget w : {globals.widgets.draw_widget, globals.widgets.clip_widget}) {
        override_translations(w, mouse_table);
        override_translations(w, release_translation);
        // Applied after the built-in key and mouse tables, so that these translations win where
        // both bind the same event. The wheel translations further down come later still and win
        // over them in the drawing area.
        if (resource.main_translations != nullptr)
            override_translations(w, resource.main_translations);
    }
    if (resource.wheel_translations != nullptr && resource.wheel_unit != 0)
        for (Widget w : {globals.widgets.main_window, toolbar, toolbar_row, globals.widgets.scrolled_win,
                         globals.widgets.draw_widget})
            override_translations(w, resource.wheel_translations);

    *add_w = (resource.expert_mode & XPRT_SHOW_PAGELIST) ? resource.pagelist_width : 0;
    *add_h = 0;
    if (resource.expert_mode & XPRT_SHOW_MENUBAR)
        *add_h += widget_height(globals.widgets.menu_bar);
    // The toolbar has not been laid out at this point, so its wish is asked for. The menu bar and
    // the status line are counted with the height they have.
    if (resource.expert_mode & XPRT_SHOW_TOOLBAR)
        *add_h += preferred_height(toolbar);
    if (resource.expert_mode & XPRT_SHOW_STATUSLINE)
        *add_h += widget_height(statusline_widget);
}

namespace {

// How start-up sized the main window: only what the program chose may be
// changed to make room for the window manager's frame.
struct {
    // The flags point in opposite directions: width and height are true when the program chose the
    // size, position is true when the geometry text gave one. Only sizes marked true may shrink,
    // and only an unmarked position may move.
    bool width = false, height = false, position = false;
} fitted;

} // namespace

// The size of the top-level shell: the page, cut to the screen.
void compute_initial_geometry(int *width, int *height, int add_w, int add_h, bool size_given) {
    Widget top = globals.widgets.top_level;
    // Both early returns below leave all flags false. realize_main_window then installs no fitting
    // handler, and the size stays as given.
    fitted = {};
    if (resource.fullscreen) {
        *width = WidthOfScreen(G_screen);
        *height = HeightOfScreen(G_screen);
        XtVaSetValues(globals.widgets.scrolled_win, XmNshadowThickness, 0, nullptr);
        XtVaSetValues(top, XmNwidth, static_cast<Dimension>(*width), XmNheight, static_cast<Dimension>(*height),
                      nullptr);
        return;
    }
    // Here *width and *height are input: the caller's size is set on the shell unchanged.
    if (size_given) {
        XtVaSetValues(top, XmNwidth, static_cast<Dimension>(*width), XmNheight, static_cast<Dimension>(*height),
                      nullptr);
        return;
    }
    Dimension bwidth = 0;
    XtVaGetValues(top, XmNborderWidth, &bwidth, nullptr);
    int screen_w = WidthOfScreen(G_screen) - 2 * bwidth - add_w;
    int screen_h = HeightOfScreen(G_screen) - 2 * bwidth - widget_height(statusline_widget) - 6;
    // A remembered window size takes precedence over the geometry resource. Either is a text for
    // XParseGeometry, and both may be missing.
    const char *geometry = (resource.remember_window_size && resource.window_size != nullptr)
                               ? resource.window_size
                               : resource.geometry;
    debug_line(DBG_GUI, "geometry: |%s|; remember: %d, windowsize: %s",
               resource.geometry ? resource.geometry : "<NULL>", resource.remember_window_size,
               resource.window_size ? resource.window_size : "<NULL>");

    // The fitted size: the page, each dimension cut to the usable area.
    int w = globals.page.w;
    int h = globals.page.h + widget_height(statusline_widget);
    bool cut_w = false, cut_h = false;
    if (w > screen_w) {
        w = screen_w;
        cut_w = true;
    }
    if (h > screen_h - add_h) {
        h = screen_h - add_h;
        cut_h = true;
    }
    // When just one dimension is cut, its scroll bar takes room from the other. The scrolled
    // window is asked what it wants with the cut dimension held fixed. With both cut or neither
    // there is nothing to balance.
    if (cut_w != cut_h) {
        XtWidgetGeometry constraint = {}, reply = {};
        constraint.request_mode = cut_w ? CWWidth : CWHeight;
        constraint.width = static_cast<Dimension>(w);
        constraint.height = static_cast<Dimension>(h);
        XtQueryGeometry(globals.widgets.scrolled_win, &constraint, &reply);
        // A field of the reply counts only if its bit is set in request_mode, else the size worked
        // out above stands.
        if (cut_w && (reply.request_mode & CWHeight))
            h = reply.height;
        if (cut_h && (reply.request_mode & CWWidth))
            w = reply.width;
        // The answer may ask for more than the screen has, so the limits are applied again.
        w = std::min(w, screen_w);
        h = std::min(h, screen_h - add_h);
    }
    // A geometry text may give a position only: the size it leaves open is
    // the fitted one, as if there were no text.
    bool w_given = false, h_given = false;
    if (geometry != nullptr) {
        int gx = 0, gy = 0;
        unsigned gw = 0, gh = 0;
        int flags = XParseGeometry(geometry, &gx, &gy, &gw, &gh);
        fitted.position = (flags & (XValue | YValue)) != 0;
        if (flags & WidthValue) {
            // A size in the text means the whole window, so the parts around the page come off
            // here and add_w and add_h are put back below: 1000 with add_w 60 and no border
            // becomes 940 and then 1000 again. A smaller width is left as it is, since the
            // unsigned subtraction would wrap round.
            if (static_cast<int>(gw) > add_w + 2 * bwidth) {
                debug_line(DBG_FILES, "width: %u, bwidth: %hu, add_w: %d", gw, bwidth, add_w);
                gw -= static_cast<unsigned>(add_w + 2 * bwidth);
            }
            w = static_cast<int>(gw);
            w_given = true;
        }
        if (flags & HeightValue) {
            if (static_cast<int>(gh) > add_h + 2 * bwidth) {
                debug_line(DBG_FILES, "height: %u, bwidth: %hu, add_h: %d", gh, bwidth, add_h);
                gh -= static_cast<unsigned>(add_h + 2 * bwidth);
            }
            h = static_cast<int>(gh);
            h_given = true;
        }
        debug_line(DBG_FILES, "setting geometry: %dx%d", w, h);
    }
    *width = w + add_w;
    *height = h + add_h;
    // The fitted width gets room for the scrolled window's frame, but a page
    // cut to the screen must not push the scroll bar off it.
    if (!w_given)
        *width = std::min(*width + 4, WidthOfScreen(G_screen) - 2 * bwidth);
    if (!h_given)
        *height -= 4;
    // Kept for fit_frame_to_screen, which runs after the window is mapped and must not change a
    // size taken from the geometry text.
    fitted.width = !w_given;
    fitted.height = !h_given;
    XtVaSetValues(top, XmNwidth, static_cast<Dimension>(*width), XmNheight, static_cast<Dimension>(*height),
                  nullptr);
    debug_line(DBG_FILES, "returning: w=%d, h=%d", *width, *height);
}

namespace {

// What part of a fitted size reaches past the screen's edge (0 for none):
// from a position the window manager chose, the window first moves back.
int fit_to_screen(int *pos, int size, int limit, bool may_move) {
    // With position 100, size 900 and limit 960 the window moves to 60 and nothing sticks out.
    // With size 1000 it moves to 0 and 40 remain to be cut. If it may not move, the first case
    // returns 40.
    if (may_move && *pos + size > limit)
        *pos = std::max(limit - size, 0);
    return std::max(*pos + size - limit, 0);
}

// The frame of a window manager is known only once the window is mapped.
void fit_frame_to_screen(Widget top, XtPointer, XEvent *event, Boolean *) {
    // The same mask also brings resize, move and unmap events, which must not use up the single
    // run of this handler.
    if (event->type != MapNotify)
        return;
    // Removed before the changes below, so the fitting happens once. Xt finds the handler by
    // function and closure, so both must match the registration in realize_main_window.
    XtRemoveEventHandler(top, StructureNotifyMask, False, fit_frame_to_screen, nullptr);
    screen_rect outer = shell_outer_rect(top);
    int x = outer.x, y = outer.y;
    int over_w = fit_to_screen(&x, outer.width, WidthOfScreen(G_screen), !fitted.position);
    int over_h = fit_to_screen(&y, outer.height, HeightOfScreen(G_screen), !fitted.position);
    Dimension w = 0, h = 0;
    XtVaGetValues(top, XmNwidth, &w, XmNheight, &h, nullptr);
    // The overhang is measured on the outer frame but taken off the shell itself, as the frame's
    // own thickness cannot shrink. An overhang as large as the window is ignored, so the new size
    // stays above 0.
    int new_w = fitted.width && over_w < w ? w - over_w : w;
    int new_h = fitted.height && over_h < h ? h - over_h : h;
    debug_line(DBG_GUI, "frame %dx%d at %d, %d: window %dx%d at %d, %d", outer.width, outer.height, outer.x,
               outer.y, new_w, new_h, x, y);
    if (x != outer.x || y != outer.y)
        XtVaSetValues(top, XmNx, static_cast<Position>(x), XmNy, static_cast<Position>(y), nullptr);
    if (new_w != w || new_h != h)
        XtVaSetValues(top, XmNwidth, static_cast<Dimension>(new_w), XmNheight, static_cast<Dimension>(new_h),
                      nullptr);
}

} // namespace

// The handlers on the shell, the clip window and the drawing area are added before
// XtRealizeWidget, so that the first map and Expose events find them. Whatever needs a window,
// such as XtWindow, has to come after it.
void realize_main_window(int width, int height, int add_w) {
    if (fitted.width || fitted.height)
        XtAddEventHandler(globals.widgets.top_level, StructureNotifyMask, False, fit_frame_to_screen, nullptr);
    XtAddEventHandler(globals.widgets.clip_widget, StructureNotifyMask, False, set_resize_pending, nullptr);
    XtAddEventHandler(globals.widgets.top_level, PropertyChangeMask, False, property_change_handler, nullptr);
    XtAddEventHandler(globals.widgets.draw_widget, ExposureMask, False, expose_event_handler, &page_win);
    // Client messages are not maskable: ghostscript's page messages arrive so.
    XtAddEventHandler(globals.widgets.draw_widget, NoEventMask, True, gs_message_handler, nullptr);
    XtRealizeWidget(globals.widgets.top_level);
    Atom wm_delete = XmInternAtom(G_display, const_cast<char *>("WM_DELETE_WINDOW"), False);
    pemu_assert(globals.widgets.x_bar != nullptr, "globals.widgets.x_bar != NULL");
    pemu_assert(globals.widgets.y_bar != nullptr, "globals.widgets.y_bar != NULL");
    XtAddEventHandler(globals.widgets.x_bar, ButtonPressMask | ButtonReleaseMask, False, save_x_scroll_position,
                      nullptr);
    XtAddEventHandler(globals.widgets.y_bar, ButtonPressMask | ButtonReleaseMask, False, save_y_scroll_position,
                      nullptr);
    // With this protocol the window manager's close command arrives as a message for
    // wm_delete_window_cb, instead of the manager cutting the connection.
    XmAddWMProtocolCallback(globals.widgets.top_level, wm_delete, wm_delete_window_cb, nullptr);
    // The position is not saved on this path, so saved_x and saved_y stay 0 and leaving full
    // screen later asks for the top left corner.
    if (resource.fullscreen)
        toggle_fullscreen_mode(true, width + add_w, height, false);
    XmProcessTraversal(globals.widgets.draw_widget, XmTRAVERSE_CURRENT);
    debug_line(DBG_GUI, "toplevel: %p", static_cast<void *>(globals.widgets.top_level));
    page_win.win = current_win.win = XtWindow(globals.widgets.draw_widget);
    XWindowAttributes attrs;
    XGetWindowAttributes(G_display, page_win.win, &attrs);
    // Read back from the window, so it is the setting in force there and not one the program
    // assumes.
    page_backing_store = attrs.backing_store;
    create_toolbar_tips(globals.widgets.top_level);
    XtAddEventHandler(globals.widgets.top_level, 0, True, _XEditResCheckMessages, nullptr);
    create_pagelist(page_list);
}

// ---------------------------------------------------------------- full screen

namespace {
// Filled on entering full screen and read on leaving it. The position is stored only when the
// caller asks for it.
Position saved_x = 0, saved_y = 0;
int saved_decorations = -1;
Dimension saved_shadow = 2;

// Where the window's outermost frame lies on the root window: the window
// itself without a window manager, else the manager's frame around it.
// Placing the window there on the next map puts it back where it was,
// whatever height the manager's title bar has.
void frame_origin(Window win, int *x, int *y) {
    Window root = RootWindowOfScreen(G_screen), outer = win;
    for (;;) {
        Window root_ret = None, parent = None, *children = nullptr;
        unsigned n = 0;
        // The loop climbs from the window through the manager's frames to the one directly below
        // the root. If a query fails, it stops at the window reached so far.
        if (!XQueryTree(G_display, outer, &root_ret, &parent, &children, &n))
            break;
        // XQueryTree allocates the list of children in each round, though only the parent is of
        // use here.
        if (children != nullptr)
            XFree(children);
        if (parent == None || parent == root)
            break;
        outer = parent;
    }
    XWindowAttributes attrs;
    // On failure *x and *y are left alone, so the caller must give them a value beforehand, as
    // toggle_fullscreen_mode does with 0.
    if (XGetWindowAttributes(G_display, outer, &attrs)) {
        *x = attrs.x;
        *y = attrs.y;
    }
}

// The next map places the window at x, y as the user would have asked.
void request_position(Window win, int x, int y) {
    XSizeHints hints{};
    long supplied = 0;
    XGetWMNormalHints(G_display, win, &hints, &supplied);
    // Window managers commonly honour a position marked as the user's where they would replace one
    // marked as the program's. The hints are read first so that the size limits among them
    // survive.
    hints.flags = (hints.flags & ~PPosition) | USPosition;
    hints.x = x;
    hints.y = y;
    XSetWMNormalHints(G_display, win, &hints);
    XMoveWindow(G_display, win, x, y);
}
} // namespace

void request_netwm_fullscreen(bool on) {
    // The atom is only looked up, not created: None means nobody on this display has ever used the
    // name, and then no request is sent.
    Atom fs = XInternAtom(G_display, "_NET_WM_STATE_FULLSCREEN", True);
    if (fs == None) {
        std::fflush(stdout);
        std::printf("%s: Info: _NET_WM_STATE_FULLSCREEN not supported by this window manager.\n",
                    globals.program_name.c_str());
        std::fflush(stdout);
        return;
    }
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = XtWindow(globals.widgets.top_level);
    ev.xclient.message_type = XInternAtom(G_display, "_NET_WM_STATE", False);
    ev.xclient.format = 32;
    // In this message 1 adds the state and 0 removes it. The second property slot stays 0 because
    // only one state changes.
    ev.xclient.data.l[0] = on ? 1 : 0;
    ev.xclient.data.l[1] = static_cast<long>(fs);
    ev.xclient.data.l[2] = 0;
    XSendEvent(G_display, RootWindowOfScreen(G_screen), False, SubstructureNotifyMask, &ev);
}

void toggle_fullscreen_mode(bool on, int width, int height, bool save_position) {
    Widget top = globals.widgets.top_level;
    Position x = 0, y = 0;
    if (on) {
        if (save_position) {
            int rx = 0, ry = 0;
            frame_origin(XtWindow(top), &rx, &ry);
            saved_x = static_cast<Position>(rx);
            saved_y = static_cast<Position>(ry);
        }
        // Decorations and shadow are read before they are overwritten, because leaving full screen
        // puts back exactly these values. A second call with on true would store the full-screen
        // values instead.
        XtVaGetValues(top, XmNmwmDecorations, &saved_decorations, nullptr);
        XtVaSetValues(top, XmNmwmDecorations, 0, XmNgeometry, "+0+0", nullptr);
        XtVaGetValues(globals.widgets.scrolled_win, XmNshadowThickness, &saved_shadow, nullptr);
        XtVaSetValues(globals.widgets.scrolled_win, XmNshadowThickness, 0, nullptr);
        request_netwm_fullscreen(true);
    } else {
        XtVaSetValues(top, XmNx, saved_x, XmNy, saved_y, XmNmwmDecorations, saved_decorations, nullptr);
        XtVaSetValues(globals.widgets.scrolled_win, XmNshadowThickness, saved_shadow, nullptr);
        request_netwm_fullscreen(false);
        x = saved_x;
        y = saved_y;
    }
    Window win = XtWindow(top);
    // The window is taken down and mapped again so that the window manager treats it as new and
    // takes up the changed decorations and position.
    XWithdrawWindow(G_display, win, XScreenNumberOfScreen(G_screen));
    XSetWindowBorderWidth(G_display, win, 0);
    XResizeWindow(G_display, win, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (on) {
        XMapRaised(G_display, win);
        XMoveWindow(G_display, win, x, y);
    } else {
        // The position hint has to be in place before the map, since that is when a window manager
        // reads it. In full screen the move to 0, 0 follows the map instead.
        request_position(win, x, y);
        XMapRaised(G_display, win);
    }
    globals.ev.flags |= EV_NEWPAGE;
    XFlush(G_display);
}

void build_window_titles(const std::string &name, std::string *icon_name, std::string *title) {
    std::string base = name;
    size_t slash = base.rfind('/');
    // "/tmp/paper.dvi" loses its directory here and its extension below and becomes "paper". The
    // test for "file:" matters for a name without a slash, since otherwise the prefix has gone
    // with the directory.
    if (slash != std::string::npos)
        base = base.substr(slash + 1);
    if (base.compare(0, 5, "file:") == 0)
        base = base.substr(5);
    // The name is cut at the first ".dvi" wherever it stands, so "notes.dvi.gz" becomes "notes".
    size_t ext = base.find(".dvi");
    if (ext != std::string::npos)
        base.erase(ext);
    *icon_name = base;
    char buf[64];
    // Only the page count passes through the fixed buffer. The name is joined as a string, so its
    // length does not matter.
    std::snprintf(buf, sizeof buf, "   (%d page%s)", total_pages, total_pages < 2 ? "" : "s");
    *title = std::string(PEMU_EDITION) + ":  " + base + buf;
}

void set_window_titles(const std::string &icon_name, const std::string &title) {
    Widget top = globals.widgets.top_level;
    // Before realisation the shell has no window to carry the properties, so such a call changes
    // nothing and the titles must be set again later.
    if (top == nullptr || !XtIsRealized(top))
        return;
    XtVaSetValues(top, XtNtitle, title.c_str(), XtNiconName, icon_name.c_str(), nullptr);
    XSetStandardProperties(G_display, XtWindow(top), title.c_str(), icon_name.c_str(), None, nullptr, 0, nullptr);
}

void install_base_translations() {
    pemu_assert(globals.widgets.clip_widget != nullptr, "globals.widgets.clip_widget must have been initialized");
    pemu_assert(globals.widgets.draw_widget != nullptr, "globals.widgets.draw_widget must have been initialized");
    static XtTranslations osf = nullptr;
    // The clip window's table once the keys were added: every override
    // registers the key grabs anew, in a list that only grows, so the keys
    // go in again only when someone has replaced that table since.
    static Widget clip = nullptr;
    static XtTranslations merged = nullptr;
    if (osf == nullptr)
        osf = XtParseTranslationTable(osf_key_table);
    XtTranslations now = nullptr;
    XtVaGetValues(globals.widgets.clip_widget, XtNtranslations, &now, nullptr);
    // The table pointers are compared, not their contents: an unchanged pointer on the same widget
    // means the keys are still in. A null merged never counts as installed.
    if (clip == globals.widgets.clip_widget && now == merged && merged != nullptr)
        return;
    XtOverrideTranslations(globals.widgets.clip_widget, osf);
    clip = globals.widgets.clip_widget;
    // Overriding gives the widget a new merged table, so the pointer to compare with next time
    // must be fetched after it.
    XtVaGetValues(clip, XtNtranslations, &merged, nullptr);
}
