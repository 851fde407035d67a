// Special commands: dispatch while drawing, the prescan's handling, and the
// counters that say how far the prescan has gone.
#ifndef PEMU_SERVICES_SPECIAL_H
#define PEMU_SERVICES_SPECIAL_H

#include <cstddef>

// Pages counted from 0; -1 = nothing scanned yet.
extern int scanned_page;
extern int color_scan_page;
extern int header_scan_page;
extern int prescan_start_page;
extern int saved_header_scan_page;

// What the prescan tells scan_special about the page it reads.
struct prescan_info {
    int page = 0;
    const void *anchor = nullptr; // open link at the top of the page (second pass)
    int pass = 0;
};

// A special met while a page is drawn; text is NUL-terminated, length the
// number of bytes actually read, and the handlers may write into text.
void do_special(char *text, size_t length);
// A special met by the prescan; false stops the page's scan.
bool scan_special(char *text, size_t length, void *info);
// Resets the counters for a newly opened or reloaded file.
void init_prescan();

#endif
