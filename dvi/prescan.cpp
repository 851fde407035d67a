// The prescan's progress through the pages.
#include "dvi/prescan.h"

#include <algorithm>

#include "base/messages.h"
#include "base/resources.h"
#include "dvi/page-index.h"
#include "dvi/paper-size.h"
#include "dvi/ps-procs.h"

int scanned_page = -1;
int color_scan_page = -1;
int header_scan_page = -1;
int prescan_start_page = -1;
int saved_header_scan_page = -1;

special_procedures special_procs;
link_hook_procedures link_hooks;
bool inside_link = false;

void init_prescan() {
    int v = resource.prescan ? -1 : total_pages + 1;
    prescan_start_page = scanned_page = saved_header_scan_page = header_scan_page = color_scan_page = v;
    debug_line(DBG_FILES, "init_prescan: scanned_page = %d", scanned_page);
    if (resource.postscript == 0)
        header_scan_page = total_pages + 1;
    psp.newdoc();
    if (!resource.use_color)
        color_scan_page = total_pages + 1;
    // The user's paper wins: the prescan runs only as far as colours and
    // headers need.
    if (paper_forced)
        scanned_page = std::min(color_scan_page, header_scan_page);
}

namespace {

// What the prescan still has to reach once one kind no longer counts.
bool other_kind_pending(int other_page) { return paper_forced || other_page <= total_pages; }

} // namespace

void prescan_colors_off() {
    color_scan_page = total_pages;
    if (other_kind_pending(header_scan_page))
        scanned_page = header_scan_page;
}

void prescan_colors_on() { color_scan_page = scanned_page = prescan_start_page; }

void prescan_headers_off() {
    saved_header_scan_page = header_scan_page;
    header_scan_page = total_pages;
    if (other_kind_pending(color_scan_page))
        scanned_page = color_scan_page;
}

void prescan_headers_on() {
    header_scan_page = saved_header_scan_page;
    scanned_page = std::min(scanned_page, header_scan_page);
}
