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
    const void *anchor = nullptr; // open link at the top of the page (second pass)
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

// Resets the counters for a newly opened or reloaded file.
void init_prescan();

#endif
