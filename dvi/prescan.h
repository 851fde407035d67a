// The prescan's progress through the pages, and the hand-over of specials
// to their handlers above the interpreter.
#ifndef PEMU_DVI_PRESCAN_H
#define PEMU_DVI_PRESCAN_H

#include <cstddef>

// Pages counted from 0; -1 = nothing scanned yet.
extern int scanned_page;
extern int color_scan_page;
extern int header_scan_page;
extern int prescan_start_page;
extern int saved_header_scan_page;

// What the prescan tells the scan handler about the page it reads.
struct prescan_info {
    int page = 0;
    int anchor = -1; // the number of the link open at the end of the page (second pass)
    int pass = 0;
};

// The special handlers, filled in at start-up; unset, specials other than
// the pause are read and passed over.
struct special_procedures {
    // A special met while a page is drawn; text is NUL-terminated, length
    // the number of bytes actually read, and the handler may write into text.
    void (*draw)(char *text, size_t length) = nullptr;
    // A special met by the prescan; false stops the page's scan.
    bool (*scan)(char *text, size_t length, void *info) = nullptr;
    // A drawing of a page begins: what specials left from a drawing that
    // was given up or a page that did not finish it is forgotten.
    void (*begin_page)() = nullptr;
};
extern special_procedures special_procs;

// Switching colour specials or PostScript headers off or on moves the
// positions: a kind switched off is not waited for, one switched on is
// scanned for again.
void prescan_colors_off();
void prescan_colors_on();
void prescan_headers_off();
void prescan_headers_on();
// The hyperlink code's side of drawing and prescanning, filled in at
// start-up; unset, no link areas are made.
struct link_hook_procedures {
    // Before and after a page is drawn into the main window.
    void (*begin_page)(int page) = nullptr;
    void (*page_drawn)() = nullptr;
    // A glyph or rule drawn while inside_link is set (page pixels).
    void (*record_position)(int x, int y, int w, int h) = nullptr;
    // A file was opened or reloaded.
    void (*document_loaded)() = nullptr;
    // The prescan keeps the links open across pages through these.
    void (*prescan_save)() = nullptr;
    void (*prescan_restore)(int page) = nullptr;
    void (*prescan_reset_stack)() = nullptr;
    void (*prescan_reset_anchor_count)() = nullptr;
    int (*prescan_get_depth)() = nullptr;
    int (*prescan_top)(int depth) = nullptr;
    void (*prescan_copy_page)(int old_page, int new_page) = nullptr;
};
extern link_hook_procedures link_hooks;
// A link is open at the point of the page being drawn into the main window.
extern bool inside_link;

// Resets the counters for a newly opened or reloaded file.
void init_prescan();

#endif
