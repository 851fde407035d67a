// Hyperlinks and anchors in specials ("html:" tags and the hyperref
// PostScript forms): the link areas of the page drawn in the main window,
// their marks, the links left open across pages, and following links.
#ifndef PEMU_SERVICES_HYPERTEX_H
#define PEMU_SERVICES_HYPERTEX_H

#include <X11/Intrinsic.h>

#include <climits>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

enum anchor_type : int {
    HREF = 0,
    NAME = 1,
    HREF_FILE = 2,
    HREF_URL = 3,
    HREF_LOCAL = 4,
    HDVIPS_HREF = 5,
    HDVIPS_NAME = 6,
    ANCHOR_OTHER = 7,
    ANCHOR_NONE = 9,
    ANCHOR_STACK_EMPTY = 10,
};

inline bool htex_is_href(int type) {
    return type == HREF || type == HREF_FILE || type == HREF_URL || type == HREF_LOCAL || type == HDVIPS_HREF;
}
inline bool htex_is_name(int type) { return type == NAME || type == HDVIPS_NAME; }

// One link or name area of the page being drawn (main-window pixels).
struct anchor {
    std::optional<std::string> name;
    std::optional<std::string> href;
    int kind = 0; // 0 text link (underlined), 1 figure area (framed)
    int lrx = 0, lry = 0;
    int ulx = INT_MAX, uly = INT_MAX;
    int prev_wrapped = -1, next_wrapped = -1;
};

struct anchor_info {
    std::vector<anchor> anchors; // records are reused in order when the page is drawn again
    int curr_cnt = 0;
    int page = -1;
    int prev_wrapped = -1; // the record re-opened at the top of the page
};
const anchor_info &htex_page_anchors();

// The colour specials for unvisited and visited links ("push rgb ..."),
// made from linkColor and visitedLinkColor at start-up; empty while unset.
extern std::string link_color_special;
extern std::string visited_link_color_special;

// While drawing into the main window: text from the link keyword on, and the
// bytes of the special that remain from there.
void htex_special_hook(const char *text, size_t length);
// True when a link is open after the special.
bool scan_anchor(const char *text, size_t length);
// A glyph or rule drawn while a link is open (page pixels: corner and size).
void htex_record_position(int x, int y, int w, int h);
void htex_begin_page(bool reset, bool force, int page);
void htex_resize_page();
void htex_reset_document();
// The link marks (and the anchor marker) after a page is drawn in the main window.
void htex_underline_links();
// A PostScript figure drawn inside a link becomes the newest link's area.
void htex_set_anchor_kind(int kind);
void htex_set_anchor_box(int ulx, int uly, int lrx, int lry);

// The prescan's side: links left open at the end of a page.
void htex_prescan_special(const char *text, size_t length, void *info);
void htex_prescan_save();
void htex_prescan_restore(int page);
void htex_prescan_reset_stack();
void htex_prescan_reset_anchor_count();
int htex_prescan_get_depth();
int htex_prescan_top(int depth);
void htex_prescan_copy_page(int old_page, int new_page);
// The target of the link still open at the end of page, if any.
const std::optional<std::string> *htex_prescan_open_link(int page);

// The link at a point of the main window (page pixels): its target and
// record index, or null and -1.
const char *htex_find_anchor_at(int x, int y, int *index);
void set_visited(int page, int index);
bool is_visited(int page, int index);

// Pointer motion: the target of the link under the pointer in the status
// line, and the link cursor.
void htex_show_link_target(int x, int y);
// A click: true when a link was under the point and has been followed.
bool htex_follow_link(int x, int y, bool new_window);
void htex_history_back();
void htex_history_forward();
void htex_show_anchor_marker(int y);
// The marker's time-out.
void htex_erase_anchormarker(XtPointer data, XtIntervalId *id);
// A followed link is drawn again, in its visited colour.
void htex_redraw_anchor(int index);

// A new instance on a DVI file (an absolute path), at an anchor or none.
void launch_pemu(const char *filename, const char *anchor);
// The argument vector launch_pemu runs.
std::vector<std::string> pemu_instance_args(const std::string &program, const char *filename, const char *anchor);

// What following links needs from the windows; filled in at start-up.
struct htex_window_procedures {
    // The tool bar's link-history buttons; unset while there is no tool bar.
    void (*back_sensitive)(bool) = nullptr;
    void (*forward_sensitive)(bool) = nullptr;
};
extern htex_window_procedures htex_window_procs;

// Fills the drawing, prescan and link-resolution hooks below with this code.
void install_hyperlink_procs();

#endif
