// Following links: the target under the pointer, a click on a link, the
// link history, and new instances of the viewer for links to DVI files.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/string-utils.h"
#include "base/globals.h"
#include "base/kpse-glue.h"
#include "base/messages.h"
#include "base/notices.h"
#include "base/resources.h"
#include "base/file-names.h"
#include "base/util.h"
#include "dvi/dvi-init.h"
#include "dvi/page-index.h"
#include "dvi/prescan.h"
#include "services/hypertex.h"
#include "services/link-targets.h"
#include "services/source-special.h"

// Turns pointer positions and clicks on links into page moves, document switches or new viewer
// processes, and keeps a history for going back and forward. Hovering sets CURSOR_LINK, which a
// click requires before it looks up the target. Anchors of the open file only set pending_anchor
// and raise EV_ANCHOR; other targets pass through name resolution and may raise EV_NEWDOC, so the
// work is requested by flags in globals.ev. History steps use the same flags and share the history
// vector and its current index. The install function at the end connects this code to the hook
// tables.
htex_window_procedures htex_window_procs;

namespace {

// The link last shown in the status line.
struct shown_link {
    // The index counts only together with the page, since the same index on another page is
    // another link; -1 means no link is shown.
    int index = -1;
    int page = -1;
};
shown_link shown;

// Where each followed link was followed from; the first entry has no target
// and stands for the start. current is the entry of the last step.
struct htex_history_entry {
    // An entry pairs the target with the file and page it was followed from. Following "#a" from
    // page 3 leaves the empty start entry at 0 and {"#a", file, 3} at 1: going back from 1 uses
    // its page, going forward to 1 uses its target.
    std::optional<std::string> href;
    std::string filename;
    int page = -1;
};
std::vector<htex_history_entry> history;
// While history is not empty this is a valid index, and 0 means there is nothing to go back to.
size_t history_current = 0;

// Only bit 0 of expert_mode counts, so 1 and 3 show the line and 2 does not.
bool status_line_shown() { return (resource.expert_mode & 1) != 0; }

void bell() {
    if (src_procs.bell != nullptr)
        src_procs.bell();
}

void go_to(int page) {
    if (src_procs.goto_page != nullptr)
        src_procs.goto_page(page);
}

void update_toolbar() {
    // The window procedures are optional, so each is tested before the call. Back needs an entry
    // before the current one, forward an entry after it.
    if (htex_window_procs.back_sensitive != nullptr)
        htex_window_procs.back_sensitive(!history.empty() && history_current > 0);
    if (htex_window_procs.forward_sensitive != nullptr)
        htex_window_procs.forward_sensitive(!history.empty() && history_current + 1 < history.size());
}

void history_push(const std::string &target, int page, const std::string &file) {
    if (history.empty()) {
        history.push_back({});
        history_current = 0;
    }
    // Following a link after going back discards the entries ahead. With four entries and current
    // 1, two remain before the new one is added at index 2.
    history.resize(history_current + 1);
    history.push_back({target, file, page});
    history_current = history.size() - 1;
    update_toolbar();
}

// Opens a DVI file of a link in this window; its full name, or empty after
// the failure was reported.
std::string open_in_this_window(const std::string &file) {
    bool tried_ext = false;
    return resolve_dvi_name(file.c_str(), false, false, &tried_ext, true);
}

void show_new_document(const std::string &full_name) {
    // The name is set and EV_NEWDOC raised together, so whoever handles the flag finds the new
    // name in place.
    set_dvi_name(full_name);
    globals.ev.flags |= EV_NEWDOC;
}

// Whether the browser or the program that a target needs is there; DVI
// files are always shown.
bool viewer_available(const std::string &file) {
    // A DVI file needs no entry in link_services, while a remote address needs launch_browser and
    // another local file needs launch_program.
    std::optional<std::string> local = url_local_part(file.c_str());
    if (!local)
        return link_services.launch_browser != nullptr;
    return link_services.launch_program != nullptr || is_dvi_file(local->c_str());
}

// A target that is no anchor of this file: a DVI file, here or in a new
// instance, or something the browser or another program shows.
void follow_file_target(const char *target, bool new_window) {
    // A split succeeds only for names like "a.dvi#sec", giving file "a.dvi" and anchor "sec".
    // Otherwise the whole target is the file, and an anchor left from an earlier link is cleared
    // so that it can't apply here.
    std::optional<dvi_target> split = check_relative_name(target);
    std::string file = split ? split->file : target;
    if (split)
        pending_anchor = split->anchor;
    else
        pending_anchor.clear();
    if (!viewer_available(file)) {
        bell();
        status_notice(5, "%s is not available yet",
                      url_local_part(file.c_str()) ? "Opening other files" : "Opening web addresses");
        return;
    }
    bool tried_ext = false;
    // A new instance gets the anchor as an argument, and this window's history stays as it is.
    if (new_window) {
        resolve_dvi_name(file.c_str(), false, true, &tried_ext, true, split ? split->anchor.c_str() : nullptr);
        return;
    }
    // The place being left is noted before the document changes, because going back needs the old
    // file and page.
    int from_page = current_page;
    std::string from_file = globals.dvi_name;
    std::string opened = resolve_dvi_name(file.c_str(), false, false, &tried_ext, true);
    if (opened.empty())
        return;
    // The step is recorded only once a name has come back, so a failed opening adds no entry.
    history_push(target, from_page, from_file);
    show_new_document(opened);
    go_to(0);
    globals.ev.flags |= EV_PAGEHIST_INSERT;
    if (split)
        globals.ev.flags |= EV_ANCHOR;
}

// An empty result from kpse_program_path falls back to the name the program was started with.
std::string program_path() {
    std::string path = kpse_program_path();
    return path.empty() ? globals.program_name : path;
}

} // namespace

// Called with the pointer position. Cursor and status line change only when the link under the
// pointer does, which spares repeated events and notices while the pointer moves within one link.
void htex_show_link_target(int x, int y) {
    int index = -1;
    const char *href = htex_find_anchor_at(x, y, &index);
    if (href != nullptr) {
        if (!(globals.cursor_flags & CURSOR_LINK)) {
            globals.cursor_flags |= CURSOR_LINK;
            globals.ev.flags |= EV_CURSOR;
        }
        if (status_line_shown() && (index != shown.index || current_page != shown.page)) {
            debug_line(DBG_HTEX, "showing link target |%s|", href);
            status_notice(0, "%s", printable_special(href).c_str());
            shown = {index, current_page};
        }
        return;
    }
    if (globals.cursor_flags & CURSOR_LINK) {
        globals.cursor_flags &= ~CURSOR_LINK;
        globals.ev.flags |= EV_CURSOR;
    }
    if (shown.index != -1 && status_line_shown()) {
        debug_line(DBG_HTEX, "erasing link target");
        status_notice(0, "%s", "");
        // Resetting the index makes the same link appear again when the pointer returns to it.
        shown.index = -1;
    }
}

// Returns false when the click hit no link, which leaves it to the caller. True means that a link
// was found, even if opening its target failed.
bool htex_follow_link(int x, int y, bool new_window) {
    if (!(globals.cursor_flags & CURSOR_LINK))
        return false;
    int index = -1;
    const char *found = htex_find_anchor_at(x, y, &index);
    if (found == nullptr)
        return false;
    std::string target = found; // the records may change below
    set_visited(current_page, index);
    if (target[0] == '#') {
        if (new_window) {
            // The new instance gets the anchor without its "#", so "#sec1" is passed as "sec1".
            launch_pemu(globals.dvi_name.c_str(), target.c_str() + 1);
        } else {
            // The history entry keeps the "#", by which a later forward step recognizes an anchor
            // of the same file.
            history_push(target, current_page, globals.dvi_name);
            pending_anchor = target.substr(1);
            globals.ev.flags |= EV_ANCHOR;
        }
    } else {
        follow_file_target(target.c_str(), new_window);
    }
    htex_redraw_anchor(index);
    return true;
}

void htex_history_back() {
    if (history.empty()) {
        bell();
        status_notice(5, "Hyperref history is empty");
        return;
    }
    if (history_current == 0) {
        bell();
        status_notice(5, "At begin of history");
        update_toolbar();
        return;
    }
    // The current entry tells where its link was followed from, so its page is the destination,
    // not that of the entry before it.
    const htex_history_entry item = history[history_current];
    // A history can span several files, so the entry's file may have to be reopened first. If that
    // fails, the return comes before the index is lowered and Back can be tried again.
    if (item.filename != globals.dvi_name) {
        std::string opened = open_in_this_window(item.filename);
        if (opened.empty()) {
            status_notice(10, "Re-opening file \"%s\" failed!\n", printable_special(item.filename).c_str());
            return;
        }
        show_new_document(opened);
        globals.ev.flags |= EV_PAGEHIST_INSERT;
    } else if (src_procs.page_visited != nullptr) {
        src_procs.page_visited(item.page);
    }
    go_to(item.page);
    --history_current;
    update_toolbar();
}

// Replays the target of the next entry instead of a stored page, because entries hold only the
// page they were left from.
void htex_history_forward() {
    if (history.empty()) {
        bell();
        status_notice(5, "Hyperref history is empty");
        return;
    }
    if (history_current + 1 >= history.size()) {
        bell();
        status_notice(5, "At end of history");
        return;
    }
    ++history_current;
    const std::string target = history[history_current].href.value_or("");
    if (!target.empty() && target[0] == '#') {
        pending_anchor = target.substr(1);
        globals.ev.flags |= EV_ANCHOR;
    } else {
        // A file target is split again as on the first click, so "b.dvi#x" opens b.dvi and leaves
        // "x" as the pending anchor.
        std::optional<dvi_target> split = check_relative_name(target.c_str());
        std::string file = split ? split->file : target;
        pending_anchor = split ? split->anchor : std::string();
        std::string opened = open_in_this_window(file);
        if (opened.empty()) {
            status_notice(10, "Re-opening file \"%s\" failed!\n", printable_special(file).c_str());
        } else {
            show_new_document(opened);
            go_to(0);
            globals.ev.flags |= EV_PAGEHIST_INSERT;
            if (split)
                globals.ev.flags |= EV_ANCHOR;
        }
    }
    update_toolbar();
}

// Builds the argument list with options first and the file last. A null anchor leaves out
// -anchorposition, and the current shrink factor is handed on so that the new window starts at the
// same scale.
std::vector<std::string> pemu_instance_args(const std::string &program, const char *filename, const char *anchor) {
    std::vector<std::string> args = {program, "-name", "pemu"};
    if (globals.debug != 0) {
        args.push_back("-debug");
        args.push_back(std::to_string(static_cast<unsigned long>(globals.debug)));
    }
    if (anchor != nullptr) {
        args.push_back("-anchorposition");
        args.push_back(anchor);
    }
    args.push_back("-s");
    args.push_back(std::to_string(page_win.shrinkfactor));
    // An absolute path: a file name that begins with "-" is no option.
    std::string file = filename;
    if (file.empty() || file[0] != '/')
        file = expand_filename(file, USE_CWD_PATH);
    args.push_back(file);
    return args;
}

void launch_pemu(const char *filename, const char *anchor) {
    pemu_assert(filename != nullptr, "filename argument to launch_pemu() mustn't be NULL");
    std::vector<std::string> args = pemu_instance_args(program_path(), filename, anchor);
    if (debugging(DBG_HTEX)) {
        std::fputs("Invoking:\n", stderr);
        for (const std::string &a : args)
            std::fprintf(stderr, "%s\n", printable_special(a).c_str());
    }
    // These pointers refer to the strings in args, so args must not change or go away before
    // execvp. The closing null pointer marks the end of the list for it.
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return;
    }
    // The child either becomes the new viewer or ends with _exit, which skips the parent's exit
    // handlers and leaves its copied stdio buffers unwritten. The parent carries on without
    // waiting.
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(1);
    }
}

namespace {

// Adapts htex_begin_page to a hook that takes just the page, with both flags fixed to false.
void begin_drawn_page(int page) { htex_begin_page(false, false, page); }

} // namespace

// Must run before the hooks are relied on. The browser and viewer launchers are not set here but
// by install_viewer_launchers.
void install_hyperlink_procs() {
    link_hooks.begin_page = begin_drawn_page;
    link_hooks.page_drawn = htex_underline_links;
    link_hooks.record_position = htex_record_position;
    link_hooks.document_loaded = htex_reset_document;
    link_hooks.prescan_save = htex_prescan_save;
    link_hooks.prescan_restore = htex_prescan_restore;
    link_hooks.prescan_reset_stack = htex_prescan_reset_stack;
    link_hooks.prescan_reset_anchor_count = htex_prescan_reset_anchor_count;
    link_hooks.prescan_get_depth = htex_prescan_get_depth;
    link_hooks.prescan_top = htex_prescan_top;
    link_hooks.prescan_copy_page = htex_prescan_copy_page;
    link_services.url_local_part = url_local_part;
    link_services.launch_pemu = launch_pemu;
    src_procs.show_anchor_marker = htex_show_anchor_marker;
}
