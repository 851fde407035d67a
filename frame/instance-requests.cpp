// The requests that other invocations write on this instance's top-level
// window, and how they are obeyed.
#include "frame/instance-requests.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "base/messages.h"
#include "base/resources.h"
#include "base/util.h"
#include "dvi/dvi-init.h"
#include "frame/actions.h"
#include "gui/message-window.h"
#include "gui/prefs-dialog.h"
#include "services/client.h"
#include "services/preferences.h"
#include "services/search.h"

namespace {

// resource.find_string points here while the search waits to be run: the
// next request must not change a value that the loop has yet to read.
std::string find_request;
// Holds at most one request; a later one replaces it, so the last page asked for wins.
std::optional<newpage_request> pending_page;

Window top_window() { return XtWindow(globals.widgets.top_level); }

void raise_windows() {
    XMapRaised(G_display, top_window());
    raise_message_windows();
}

// Turns to the requested page and tells the search that the page changed under it. Used both for
// immediate requests and for those held back until a load is done.
void go_to_page(newpage_request request) {
    // Requests count from 1 and pages from 0, so number 5 becomes 4. LAST is worked out from
    // total_pages, which must therefore belong to the file the request is meant for.
    long long page = request.kind == newpage_request::LAST ? total_pages - 1 : request.number - 1;
    int target = page == total_pages - 1 ? check_goto_page(page) : check_goto_tex_page(page);
    goto_page(target, resource.keep_flag ? nullptr : scroll_home, false);
    search_signal_page_changed();
}

// The value of a request; none (with the debug line) when nothing was read.
std::optional<std::string> request_value(Atom atom, const char *failure) {
    std::string value;
    if (property_get_data(top_window(), atom, value) == 0) {
        debug_line(DBG_CLIENT, "%s", failure);
        return std::nullopt;
    }
    return value;
}

// Stores the source position and raises EV_SRC; the search for it is left to the loop. An empty
// property changes nothing.
void serve_source_position() {
    std::optional<std::string> value =
        request_value(atom_src_goto(), "property_get_data() failed for atom_src_goto()!");
    if (!value)
        return;
    debug_line(DBG_CLIENT, "got back atom_src_goto: |%s|", value->c_str());
    globals.src.fwd_string = *value;
    globals.ev.flags |= EV_SRC;
}

void serve_find_string() {
    std::optional<std::string> value =
        request_value(atom_find_string(), "property_get_data() failed for atom_find_string()!");
    if (!value)
        return;
    debug_line(DBG_FIND, "got back atom_find_string: |%s|", value->c_str());
    // The value is copied first and the pointer taken afterwards, since assigning to find_request
    // may move its buffer and leave an older pointer dangling.
    find_request = *value;
    resource.find_string = find_request.data();
    globals.ev.flags |= EV_FIND;
}

// Reports a refused file in the debug output and in a popup. The document on display stays,
// because the callers return before they change the name or set a flag.
void refuse_document(const std::string &name, const char *reason) {
    debug_line(DBG_CLIENT, "Loading %s failed: %s", name.c_str(), reason);
    show_message(globals.widgets.top_level, MSG_ERROR, nullptr, "Loading %s failed: %s", name.c_str(), reason);
}

// Serves a request to show a document. The file is opened and checked before anything is changed,
// and only a valid DVI file becomes the new name with EV_NEWDOC set.
void serve_new_document() {
    std::string name;
    // An empty value names no file, so the request only brings the windows to the front.
    if (property_get_data(top_window(), atom_newdoc(), name) == 0) {
        debug_line(DBG_CLIENT, "property_get_data() returned zero length for atom_newdoc()");
        raise_windows();
        return;
    }
    debug_line(DBG_CLIENT, "got back atom_newdoc: |%s|", name.c_str());
    FILE *fp = fopen_regular_file(name.c_str(), "rb");
    if (fp == nullptr) {
        // errno is turned into text right away, before another call can overwrite it.
        refuse_document(name, file_error_text(errno));
        return;
    }
    // A file that is no DVI file would leave the window without a document.
    dvi_header header;
    dvi_error_code err = DVI_OK;
    bool is_dvi = check_dvi_file(fp, header, &err);
    // Closed before the result is looked at, so the refused and the accepted file both release the
    // handle.
    std::fclose(fp);
    if (!is_dvi) {
        refuse_document(name, get_dvi_error(err));
        return;
    }
    set_dvi_name_expand(name.c_str());
    globals.ev.flags |= EV_NEWDOC;
}

void serve_new_page() {
    std::string value;
    if (property_get_data(top_window(), atom_newpage(), value) == 0) {
        debug_line(DBG_CLIENT, "property_get_data() failed for atom_newpage(): |%s|", value.c_str());
        return;
    }
    debug_line(DBG_CLIENT, "got back atom_newpage: |%s|", value.c_str());
    // Parsed before the flags are tested, so an invalid value is reported at once and never kept
    // as a pending page.
    newpage_request request = parse_newpage_value(value);
    if (request.kind == newpage_request::INVALID) {
        pemu_warning("Invalid page number: `%s'.", value.c_str());
        return;
    }
    // While a load is waiting, total_pages and the page numbers still describe the old file. A
    // request for page 30 that follows a new document is therefore held until
    // serve_pending_page_request runs.
    if (globals.ev.flags & (EV_NEWDOC | EV_RELOAD))
        pending_page = request;
    else
        go_to_page(request);
}

void serve_reread_preferences() {
    debug_line(DBG_CLIENT, "atom_reread_prefs()");
    // What the other instance's preferences dialog wrote, and nothing else:
    // the side file is no way to switch on what the dialog cannot.
    read_chosen_preferences(globals.widgets.top_level, ".pemurc.tmp", prefs_dialog_resources);
}

} // namespace

// Picks the server by the atom of the changed property. Most requests only set flags or store
// values for the loop, while raising windows, rereading preferences and turning pages in a loaded
// file happen here directly.
void property_change_handler(Widget, XtPointer, XEvent *event, Boolean *) {
    // Other event types and property changes on other windows are ignored.
    if (event->type != PropertyNotify || event->xproperty.window != top_window())
        return;
    Atom atom = event->xproperty.atom;
    if (atom == atom_src_goto()) {
        serve_source_position();
    } else if (atom == atom_find_string()) {
        serve_find_string();
    } else if (atom == atom_reload()) {
        debug_line(DBG_CLIENT, "atom_reload()");
        globals.ev.flags |= EV_RELOAD;
    } else if (atom == atom_newdoc()) {
        serve_new_document();
    } else if (atom == atom_newpage()) {
        serve_new_page();
    } else if (atom == atom_raise()) {
        raise_windows();
    } else if (atom == atom_reread_prefs()) {
        serve_reread_preferences();
    }
}

bool serve_pending_page_request() {
    if (!pending_page)
        return false;
    newpage_request request = *pending_page;
    // Cleared before the page is turned, so one request is obeyed only once; the copy above keeps
    // its value.
    pending_page.reset();
    go_to_page(request);
    return true;
}
