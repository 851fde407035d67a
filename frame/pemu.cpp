// Start-up of pemu: picking the file and page, and the per-file start-up
// that builds the window and enters the event loop.
#include "frame/mouse-actions.h"
#include "frame/pemu.h"

#include <X11/keysym.h>
#include <Xm/Form.h>
#include <Xm/MainW.h>
#include <Xm/RowColumn.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "base/file-names.h"
#include "base/kpse-glue.h"
#include "base/notices.h"
#include "base/messages.h"
#include "base/resources.h"
#include "base/string-utils.h"
#include "base/util.h"
#include "base/signals.h"
#include "dvi/dvi-draw.h"
#include "dvi/dvi-init.h"
#include "dvi/page-index.h"
#include "dvi/t1-fonts.h"
#include "frame/actions.h"
#include "frame/events.h"
#include "frame/find-string.h"
#include "frame/history-actions.h"
#include "frame/menu-states.h"
#include "gui/menus.h"
#include "frame/magnifier.h"
#include "gui/message-window.h"
#include "gui/page-list.h"
#include "gui/print-dialog.h"
#include "gui/print-log-window.h"
#include "gui/statusline.h"
#include "gui/toolbar.h"
#include "gui/window-icon.h"
#include "gui/x_util.h"
#include "services/client.h"
#include "services/figure-files.h"
#include "services/hypertex.h"
#include "services/file-history.h"
#include "services/launch-program.h"
#include "services/page-history.h"
#include "services/print-jobs.h"
#include "services/ps-start.h"
#include "services/source-special.h"
#include "services/special.h"
#include "frame/source-actions.h"

namespace {

// ---------------------------------------------------------------- file

std::string canonical_name(const std::string &located) {
    // With a null buffer realpath() allocates the result, which must be freed here. It yields an
    // absolute name with symbolic links resolved, and so one with the '/' that
    // start_viewer_for_file() asserts. If it fails, the name is returned as it was located.
    if (char *real = realpath(located.c_str(), nullptr)) {
        std::string name = real;
        std::free(real);
        return name;
    }
    return located;
}

// ---------------------------------------------------------------- loading popup

XtIntervalId loading_timer = 0;
// True from schedule_loading_popup() until cancel_loading_popup(). The timer callback tests it
// first, so that it shows nothing once loading is over.
bool loading_timer_pending = false;
// Null until the popup is shown. cancel_loading_popup() uses this to tell a popup that must be
// closed from a timer that must be removed.
Widget loading_popup = nullptr;

void exit_from_loading_popup(XtPointer) { pemu_exit(0); }

// Runs in two stages, with the remaining delay passed as the timer's data. The first call gets 50
// and sets a second timer with data 0; the second call shows the popup. With the initial 700 ms,
// it appears after 750 ms at the earliest.
void show_loading_popup(XtPointer data, XtIntervalId *) {
    if (!loading_timer_pending)
        return;
    long delay = reinterpret_cast<long>(data);
    if (delay > 0) {
        // The new id replaces the one that has just fired, so loading_timer names the timer that
        // can still be removed.
        loading_timer = XtAppAddTimeOut(G_app_context, static_cast<unsigned long>(delay), show_loading_popup,
                                        reinterpret_cast<XtPointer>(0L));
        return;
    }
    loading_popup = show_choice(globals.widgets.top_level, MSG_INFO, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, "Exit Pemu", exit_from_loading_popup, nullptr,
                                "Loading %s\n(may take some time creating fonts ...)", globals.dvi_name.c_str());
}

void leave_instance_list(Window w) { update_instance_list(w, false); }

// XFree86 4.0 and 4.0.1 mishandle scroll bars unmanaged this early.
bool scrollbars_need_care() {
    int release = VendorRelease(G_display);
    return std::strstr(ServerVendor(G_display), "XFree") != nullptr && (release == 4000 || release == 4001);
}

// "Enable" sits where the dialog's cancel button is, and Escape and the
// window manager's close call that button too: they must leave shell
// specials disabled, so only a press of the button itself enables them.
void run_enable(XtPointer arg) {
    // The callback is not told what triggered it, so the last event Xt processed has to decide. A
    // close request from the window manager arrives as a client message, which is neither a key
    // nor a button event and so enables nothing.
    XEvent *ev = XtLastEventProcessed(G_display);
    bool escape = ev != nullptr && (ev->type == KeyPress || ev->type == KeyRelease) &&
                  XLookupKeysym(&ev->xkey, 0) == XK_Escape;
    // A key other than Escape counts as a press, so the button can also be worked from the
    // keyboard. With no event at all the answer stays no.
    bool pressed = ev != nullptr && (ev->type == ButtonPress || ev->type == ButtonRelease ||
                                     ((ev->type == KeyPress || ev->type == KeyRelease) && !escape));
    if (pressed)
        reinterpret_cast<void (*)()>(arg)();
}

// "Cancel" first, doing nothing; "Enable" second.
void ask_enable_shell(const std::string &text, const char *help, void (*enable)()) {
    // The enable function travels as the callback's data and is cast back to the same function
    // type in run_enable(); the two casts must be kept in step.
    show_choice(globals.widgets.top_level, MSG_INFO, help, nullptr, nullptr, "Cancel", nullptr, nullptr, "Enable",
                run_enable, reinterpret_cast<XtPointer>(enable), "%s", text.c_str());
}

void show_titles(const std::string &dvi_name) {
    std::string icon_name, title;
    build_window_titles(dvi_name, &icon_name, &title);
    set_window_titles(icon_name, title);
}

} // namespace

// Fills in the function pointers through which other modules call the code installed here. It has
// to run before anything that goes through these tables, such as opening a file or drawing a page.
void install_layer_hooks() {
    install_popup_notices();
    install_status_notices();
    install_special_handlers();
    install_ps_handlers();
    shell_special_procs.ask = ask_enable_shell;
    install_source_special_procs();
    install_hyperlink_procs();
    install_viewer_launchers();
    install_search_ui();
    install_menu_procs();
    install_text_selection_procs();
    drawing_loop.step = drawing_step;
    drawing_loop.poll = read_events;
    drawing_loop.page_error = show_page_error;
    dvi_window_procs.publish_name = publish_dvi_name;
    dvi_window_procs.resize_drawing_area = set_draw_widget_size;
    dvi_window_procs.show_titles = show_titles;
    // The lambda captures nothing, so it converts to a plain function pointer, and it reads
    // total_pages and current_page when it is called, not when it is installed.
    dvi_window_procs.pages_changed = [] {
        refresh_pagelist(total_pages, current_page);
        tb_check_navigation_sensitivity(current_page);
    };
    pagelist_procs.page_selected = pagelist_goto_selected;
    pagelist_procs.page_wheeled = pagelist_goto_wheeled;
    pagelist_procs.have_marked = [](bool any) { notify_print_dialog_have_marked(any ? True : False); };
    install_print_log_window();
    print_job_procs.printer_command = get_printer_command;
    print_job_procs.dvips_options = get_dvips_options;
    exit_procs.leave_instance_list = leave_instance_list;
    install_history_procs();
    install_prefs_procs();
}

// Reports an X error as a warning and returns, so the program goes on, whereas Xlib's default
// handler would exit. Xlib ignores the return value.
int x_protocol_error_handler(Display *dpy, XErrorEvent *ev) {
    char request[64] = "";
    char number[16];
    // Codes below 128 are core protocol requests, whose names the error database lists under their
    // decimal number. Extension requests start at 128; for them request stays empty and only the
    // number is informative.
    if (ev->request_code < 128) {
        std::snprintf(number, sizeof number, "%d", ev->request_code);
        XGetErrorDatabaseText(dpy, "XRequest", number, "", request, sizeof request);
    }
    char text[256];
    XGetErrorText(dpy, ev->error_code, text, sizeof text);
    switch (ev->error_code) {
    // For these errors the event carries the offending value or resource id, so it is printed too.
    // For the others that field says nothing useful.
    case BadValue:
    case BadWindow:
    case BadPixmap:
    case BadAtom:
    case BadCursor:
    case BadFont:
    case BadDrawable:
    case BadColor:
    case BadGC:
    case BadIDChoice:
        pemu_warning("X protocol error: %s\n    X Request %d (%s), Value=0x%x.", text, ev->request_code, request,
                     static_cast<unsigned>(ev->resourceid));
        break;
    default:
        pemu_warning("X protocol error: %s\n    X Request %d (%s).", text, ev->request_code, request);
        break;
    }
    return 0;
}

// ---------------------------------------------------------------- choosing the file

std::string open_dvi_file_checked(const char *filename, bool from_history) {
    bool tried_ext = false;
    std::string located = find_dvi_file(filename, &tried_ext, from_history);
    // A file that was not found is reported by an empty result, even when it did not come from the
    // history, so callers must test for it.
    if (located.empty())
        return {};
    std::string canonical = canonical_name(located);
    FILE *fp = fopen_regular_file(canonical.c_str(), "rb");
    // A history entry that can't be opened is passed over silently so that the next one can be
    // tried. For a file that was asked for directly, the failure is fatal.
    if (fp == nullptr) {
        if (!from_history)
            pemu_fatal("Could not open `%s': %s.", printable_special(filename).c_str(), file_error_text(errno));
        return {};
    }
    debug_line(DBG_EVENT, "watching: new file opened successfully.");
    dvi_error_code err = DVI_OK;
    // The file is opened here only to check that it is a usable DVI file. It is closed before the
    // verdict is looked at, so each way out leaves no open handle; internal_open_dvi() later opens
    // the document by name.
    dvi_header header;
    bool ok = check_dvi_file(fp, header, &err);
    std::fclose(fp);
    if (ok)
        return canonical;
    if (!from_history)
        pemu_fatal("%s: %s.", filename, get_dvi_error(err));
    return {};
}

// Returns the first history entry that still opens as a DVI file, with its stored page in *page,
// or an empty string and page 0 when none does.
std::string file_from_history(int *page) {
    *page = 0;
    // Kept apart from *page so that the page of a failed entry does not leak out. If entry 0 with
    // page 12 is gone and entry 1 with page 3 opens, the caller gets 3.
    int entry_page = 0;
    for (int i = 0; i < file_history_size(); ++i) {
        const char *name = file_history_get_elem(i, &entry_page);
        debug_line(DBG_FILES, "HISTORY %lu: |%s|", static_cast<unsigned long>(i), name);
        std::string found = open_dvi_file_checked(name, true);
        if (!found.empty()) {
            debug_line(DBG_FILES, "SUCCESS: |%s|", found.c_str());
            *page = entry_page;
            return found;
        }
    }
    return {};
}

// The parent exits and the child carries on as the viewer. If fork() fails, the result is negative
// and the program simply goes on in the foreground.
void fork_to_background() {
    debug_line(DBG_CLIENT, "no other instance of pemu found, forking ...");
    // Output still buffered at the fork would exist in both processes and could be written twice.
    // The same holds for X requests in the display's buffer, hence the XFlush() below.
    std::fflush(stdout);
    std::fflush(stderr);
    if (G_display)
        XFlush(G_display);
    pid_t pid = fork();
    // Not exit(), which would run exit handlers and flush stdio in the parent as well, while the
    // child still uses the shared X connection.
    if (pid > 0)
        _exit(0);
}

void schedule_loading_popup() {
    loading_timer_pending = true;
    loading_timer =
        XtAppAddTimeOut(G_app_context, 700, show_loading_popup, reinterpret_cast<XtPointer>(50L));
}

// Ends the wait whether the popup is already up or still to come; a second call does nothing.
void cancel_loading_popup() {
    if (!loading_timer_pending)
        return;
    loading_timer_pending = false;
    // An existing popup means that the last timer has fired, and its id must not be removed any
    // more. Without a popup, one of the two stages is still outstanding.
    if (loading_popup != nullptr) {
        kill_message_window(loading_popup);
        loading_popup = nullptr;
    } else {
        XtRemoveTimeOut(loading_timer);
    }
}

// Does not search itself: it stores the checked position and raises EV_SRC for the event loop. A
// null text means that no position was asked for, and a malformed one is reported without ending
// the program.
void goto_source_position(const char *text) {
    if (text == nullptr)
        return;
    std::optional<std::string> request = source_position_value(text, "expanded source_position");
    if (!request) {
        popup_notice(nullptr, MSG_ERROR,
                     "The format of the -sourceposition argument should be:\n-sourceposition '<nn>[ ]*<filename'\n"
                     "with <nn> = linenumber, [ ]* = an arbitrary number of spaces, and <filename> = TeX source file.",
                     "Filename missing in `-sourceposition' argument \"%s\". Could not perform forward search.", text);
        return;
    }
    globals.src.fwd_string = *request;
    globals.ev.flags |= EV_SRC;
}

// ---------------------------------------------------------------- per-file start-up

namespace {

// "+N": a plain decimal number that fits an int, else a fatal error.
int parse_page_argument(const std::string &text) {
    long long value = 0;
    bool valid = !text.empty();
    for (char c : text) {
        // Checks for overflow before multiplying. With INT_MAX 2147483647 and value 214748364, the
        // digit 7 gives the limit 214748364 and is accepted, while 8 gives 214748363 and is
        // refused.
        if (c < '0' || c > '9' || value > (INT_MAX - (c - '0')) / 10) {
            valid = false;
            break;
        }
        value = value * 10 + (c - '0');
    }
    if (!valid)
        pemu_fatal("Invalid page number: `%s'.", text.c_str());
    return static_cast<int>(value);
}

// Hands the request to a running instance and ends, when one takes it;
// else, with the fork resource, goes on in the background (once).
void hand_over_request(const startup_args *args) {
    // Both parts below can end in go_on_alone(), and the flag keeps the second from forking again.
    bool forked = false;
    auto go_on_alone = [&] {
        if (resource.src_fork && !forked) {
            forked = true;
            fork_to_background();
        }
    };
    if (resource.unique) {
        // The page travels as it stands: a bad one is this invocation's
        // error, not the running instance's.
        if (args->has_page_arg && !args->page_arg.empty())
            parse_page_argument(args->page_arg);
        // A null page means that none was given, while an empty string is a bare "+", so the two
        // have to stay distinct on their way to the other instance.
        if (hand_over_file(globals.dvi_name, args->has_page_arg ? &args->page_arg : nullptr))
            pemu_exit(0);
        go_on_alone();
    }
    if (resource.src_pos == nullptr && resource.find_string == nullptr)
        return;
    if (Window w = find_running_instance(true)) {
        debug_line(DBG_CLIENT, "Match; changing property of client and exiting ...");
        // When both a source position and a search string were given, only the source position is
        // sent.
        if (resource.src_pos != nullptr)
            send_source_position(resource.src_pos, w);
        else
            send_find_string(resource.find_string, w);
        pemu_exit(0);
    }
    go_on_alone();
}

} // namespace

// Expects a name with a directory part. The order matters: the request is offered to a running
// instance before any window is built, the document is opened before the page is chosen, and the
// page is known before the window is sized and realized. What remains to be done on the first page
// is left as event flags for do_pages().
void start_viewer_for_file(const char *filename, startup_args *args) {
    pemu_assert(filename != nullptr, "filename must have been initialized here!");
    globals.dvi_name = filename;
    file_history_push(globals.dvi_name.c_str());
    debug_line(DBG_FILES, "globals.dvi_name is: |%s| %p\n", globals.dvi_name.c_str(),
               static_cast<const void *>(globals.dvi_name.c_str()));
    size_t slash = globals.dvi_name.rfind('/');
    pemu_assert(slash != std::string::npos, "dvi_name must contain a dir component");
    // The directory keeps its trailing slash, so a file name can be appended directly: for
    // "/tmp/a.dvi" the slash is at 4, dirname is "/tmp/" and dirlen is 5.
    globals.dvi_file.dirname = globals.dvi_name.substr(0, slash + 1);
    globals.dvi_file.dirlen = static_cast<int>(globals.dvi_file.dirname.size());
    set_dvi_property();
    hand_over_request(args);

    // Programs started later inherit this, so they open on the same display even when it was not
    // taken from the environment.
    setenv("DISPLAY", DisplayString(G_display), 1);
    if (globals.debug != 0) {
        std::fprintf(stderr, "%s %s, kpathsea: %s\n", PEMU_EDITION, PEMU_VERSION, kpse_version());
        std::fprintf(stderr, "configured with: ppi=%d shrink=%d mfmode=%s alt_font=%s paper=%s\n",
                     resource.pixels_per_inch, resource.shrink_factor,
                     resource.mfmode ? resource.mfmode : "<NONE>", resource.alt_font ? resource.alt_font : "",
                     resource.paper ? resource.paper : "");
    }
    kpse_enable_generation(resource.make_pk);

    print_xserver_info();
    select_visual_and_colormap();
    globals.widgets.main_window =
        XtVaCreateWidget("main", xmMainWindowWidgetClass, globals.widgets.top_level, nullptr);
    create_menu_bar(globals.widgets.main_window, &globals.widgets.menu_bar);
    init_menu_states();
    XtVaSetValues(globals.widgets.top_level, XmNkeyboardFocusPolicy, XmPOINTER, nullptr);
    Widget form = XtVaCreateWidget("form", xmFormWidgetClass, globals.widgets.main_window, XmNshadowThickness, 0,
                                   nullptr);
    if (G_visual->c_class != TrueColor)
        resource.match_inverted = False;

    if (resource.t1lib)
        init_t1();
    setup_signal_handlers();
    // Set just before the open, which may take long while fonts are created, and cancelled as soon
    // as it succeeds.
    schedule_loading_popup();

    dvi_error_code err = DVI_OK;
    if (!internal_open_dvi(globals.dvi_name.c_str(), &err, true)) {
        pemu_error("Could not open %s: %s.", globals.dvi_name.c_str(), get_dvi_error(err));
        pemu_exit(1);
    }
    cancel_loading_popup();

    // The first page shown goes into the page history once: here when a
    // page was asked for, else when the event loop starts.
    bool first_visit_recorded = args->has_page_arg;
    if (args->has_page_arg) {
        // A bare "+" means the last page, which needs no clamping, so it goes into the page
        // history directly. Otherwise "+5" becomes index 4, and check_goto_page() clamps it and
        // records the visit.
        if (args->page_arg.empty()) {
            current_page = total_pages - 1;
            page_history_insert(current_page);
        } else {
            current_page = check_goto_page(parse_page_argument(args->page_arg) - 1);
        }
    }
    // The file was pushed onto the history before its page was known, so the page is filled in
    // now.
    file_history_set_page(current_page);

    pemu_assert(globals.dvi_file.bak_fp != nullptr, "Backup file pointer must have been initialized here");
    if (resource.prescan)
        prescan(globals.dvi_file.bak_fp);

    // Pages can differ in size, so the dimensions are taken from the chosen page and have to
    // follow the choice above.
    globals.page.unshrunk_w = pageinfo_get_window_width(current_page);
    globals.page.unshrunk_h = pageinfo_get_window_height(current_page);
    debug_line(DBG_FILES, "globals.page.unshrunk_w: %d, h: %d; window: %d, %d", globals.page.unshrunk_w,
               globals.page.unshrunk_h, pageinfo_get_page_width(current_page),
               pageinfo_get_page_height(current_page));
    init_page();

    if (resource.statusline) {
        pemu_warning("The option/X resource `statusline' is obsolete; use `-expertmode <flag>' instead, e.g. "
                     "`-expertmode 1'\nto switch on the status line, or `-expertmode 6'\nto switch it off. See "
                     "the pemu man page for details.");
        // Sets the bit that the old resource stood for, before the widgets are created.
        resource.expert_mode |= 1;
    }

    create_toolbar(globals.widgets.main_window, globals.widgets.menu_bar);
    Widget toolbar = toolbar_frame();
    int add_w = 0, add_h = 0;
    // add_w and add_h are filled in here and feed the geometry computation below, so the widgets
    // must be created before the size is known and realized after it.
    create_main_widgets(toolbar, form, &add_w, &add_h);
    int width = 0, height = 0;
    compute_initial_geometry(&width, &height, add_w, add_h, false);
    realize_main_window(width, height, add_w);

    std::string icon_name, title;
    build_window_titles(globals.dvi_name, &icon_name, &title);
    set_icon_and_title(globals.widgets.top_level, title, icon_name);
    set_window_titles(icon_name, title);

    // A template without data or size. The 32-bit units use the host's byte order, so they can be
    // written as native words, and LSBFirst bit order makes the lowest bit the leftmost pixel.
    G_image = XCreateImage(G_display, G_visual, 1, XYBitmap, 0, nullptr, 0, 0, 32, 0);
    G_image->bitmap_unit = 32;
    G_image->bitmap_pad = 32;
    G_image->bitmap_bit_order = LSBFirst;
    G_image->byte_order = (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) ? LSBFirst : MSBFirst;

    // XtWindow() gives a window only once the widget is realized, so the instance list and the
    // published name have to wait until here.
    Window top_win = XtWindow(globals.widgets.top_level);
    update_instance_list(top_win, true);
    publish_dvi_name(top_win, get_dvi_property());

    create_main_gcs();
    create_cursors();

    goto_source_position(resource.src_pos);
    if (resource.find_string != nullptr)
        globals.ev.flags |= EV_FIND;
    if (resource.anchor_pos != nullptr) {
        // The anchor is stored before its flag is raised, so the loop finds it when it handles
        // EV_ANCHOR.
        pending_anchor = resource.anchor_pos;
        globals.ev.flags |= EV_ANCHOR;
    }

    tb_check_navigation_sensitivity(current_page);
    // Scroll bars the user did not ask for are hidden, except on the servers where doing so this
    // early goes wrong; there they stay.
    if (!(resource.expert_mode & XPRT_SHOW_SCROLLBARS) && !scrollbars_need_care())
        toggle_scrollbars();

    // Called directly instead of through Xt, hence the null arguments. A watch interval of 0 or
    // less leaves watching off.
    if (resource.watch_file > 0)
        watch_file_timer(nullptr, nullptr);

    raise_message_windows();
    if (resource.mouse_mode == 2)
        ruler_mode_on(nullptr);
    // Without a page argument nothing has recorded the first page yet, so the event loop is asked
    // to do it.
    if (!first_visit_recorded)
        globals.ev.flags |= EV_PAGEHIST_INSERT;
    do_pages();
}
