// Noticing that TeX rewrote the DVI file, and reloading it once it is whole.
#include <X11/Intrinsic.h>

#include "base/globals.h"
#include "base/messages.h"
#include "base/notices.h"
#include "base/resources.h"
#include "base/timers.h"
#include "dvi/draw-target.h"
#include "dvi/dvi-file-state.h"
#include "dvi/dvi-init.h"
#include "dvi/prescan.h"

namespace {

// Compares the DVI file's stamp with the recorded one and requests a reload through EV_RELOAD when
// they differ. While a temporary copy backs the display, the changed file must first pass a
// complete check, so a half-written file does not replace good pages. A successful load then
// refreshes the window's property, the page size and the links. last_inode holds the inode whose
// property was set last.
ino_t last_inode = 0;

bool watching_file() { return resource.watch_file > 0; }

// Opens the file of the document as m_dvi_fp and checks all of it into a
// record of its own; the document shown is left as it is.
bool check_file_itself(dvi_error_code *err) {
    if (!file_exists_p(globals.dvi_name.c_str(), err))
        return false;
    dvi_header scratch;
    return check_dvi_file(m_dvi_fp, scratch, err);
}

// A changed file: the reload is scheduled once the new file is whole.
bool schedule_reload_when_whole() {
    dvi_error_code err = DVI_OK;
    if (!check_file_itself(&err)) {
        close_dvi_file();
        return false;
    }
    globals.ev.flags |= EV_RELOAD;
    return true;
}

void report_failed_load(dvi_error_code err) {
    if (G_display != nullptr) {
        clear_whole_page_window();
        XBell(G_display, 0);
    }
    status_notice(10, "%s: %s%s", globals.dvi_name.c_str(), dvi_error_text(err),
                  watching_file() ? "; will try to reload ..." : " (click on window to reload)");
}

void publish_new_identity() {
    // A file rewritten in place keeps its inode and stops here; one replaced by a new file goes
    // on.
    if (m_dvi_stat.st_ino == last_inode)
        return;
    last_inode = m_dvi_stat.st_ino;
    set_dvi_property();
    Widget top = globals.widgets.top_level;
    if (top != nullptr && XtIsRealized(top) && dvi_window_procs.publish_name)
        dvi_window_procs.publish_name(XtWindow(top), get_dvi_property());
}

void fit_drawing_area() {
    // Taken before init_page(), so that the drawing area is resized only if the page size really
    // changed.
    int old_w = globals.page.w, old_h = globals.page.h;
    globals.page.unshrunk_w = pageinfo_get_window_width(current_page);
    globals.page.unshrunk_h = pageinfo_get_window_height(current_page);
    init_page();
    if ((globals.page.w != old_w || globals.page.h != old_h) && dvi_window_procs.resize_drawing_area)
        dvi_window_procs.resize_drawing_area();
}

} // namespace

bool load_dvi_file(bool load_fonts, dvi_error_code *err) {
    *err = DVI_OK;
    if (temp_copy_in_use() && globals.dvi_file.bak_fp != nullptr) {
        // The pages shown come from the copy: keep them until the file itself
        // has been found good.
        bool was_open = m_dvi_fp != nullptr;
        // A failed check returns before internal_open_dvi(), leaving the pages from the copy on
        // show; the file is closed again only if none was open on entry.
        if (!check_file_itself(err)) {
            debug_line(DBG_FILES, "reading of %p failed: %s!", static_cast<void *>(m_dvi_fp), get_dvi_error(*err));
            if (!was_open)
                close_dvi_file();
            return false;
        }
    }
    *err = DVI_OK;
    if (!internal_open_dvi(globals.dvi_name.c_str(), err, load_fonts)) {
        report_failed_load(*err);
        close_dvi_file();
        return false;
    }
    publish_new_identity();
    fit_drawing_area();
    if (link_hooks.document_loaded != nullptr)
        link_hooks.document_loaded();
    globals.cursor_flags &= ~CURSOR_CORRUPTED;
    return true;
}

// True when a reload has been requested. With a file open, one that can no longer be read counts
// as changed; with none open it counts as unchanged, and a later call looks again.
bool dvi_file_changed() {
    const char *name = globals.dvi_name.c_str();
    file_stamp now = current_stamp(name);
    bool readable = now.size >= 0;
    if (m_dvi_fp != nullptr) {
        if (readable && now == globals.dvi_file.time)
            return false;
        // The old stamp is dropped, so a later call compares the file with a blank one and can
        // retry it after a failed check.
        globals.dvi_file.time = file_stamp{};
        if (!temp_copy_in_use()) {
            globals.ev.flags |= EV_RELOAD;
            return true;
        }
        if (watching_file()) {
            status_notice(10, "File corrupted (will try to reload) ...");
        } else {
            status_notice(10, "File corrupted (click on window to reload) ...");
            // Unwatched, the cursor marks the stale page until load_dvi_file() succeeds and clears
            // the flag.
            globals.cursor_flags |= CURSOR_CORRUPTED;
            globals.ev.flags |= EV_CURSOR;
        }
        close_dvi_file();
        return schedule_reload_when_whole();
    }
    if (!readable || now == globals.dvi_file.time)
        return false;
    if (!temp_copy_in_use()) {
        // Nothing is shown: try the new file once.
        globals.ev.flags |= EV_RELOAD;
        return true;
    }
    if (!watching_file())
        status_notice(10, "File changed ...");
    return schedule_reload_when_whole();
}

// Re-arms itself after each check. A direct call cancels the waiting timeout first, so one chain
// of timers runs at a time; with watching off it returns before re-arming and the chain ends.
void watch_file_timer(XtPointer, XtIntervalId *) {
    static XtIntervalId pending = 0;
    if (resource.watch_file <= 0)
        return;
    dvi_file_changed();
    if (pending != 0)
        XtRemoveTimeOut(pending);
    pending = XtAppAddTimeOut(G_app_context, watch_file_interval_ms(resource.watch_file), watch_file_timer, nullptr);
}
