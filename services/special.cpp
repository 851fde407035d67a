// Special commands. The keyword handlers (PostScript, colours, paper size,
// tpic, hyperlinks, source specials) plug in here; until they do, specials
// other than the pause (which the interpreter recognises itself) are read
// and passed over.
#include "services/special.h"

#include <cstdio>

#include "dvi/page-index.h"
#include "frame/messages.h"
#include "frame/resources.h"

int scanned_page = -1;
int color_scan_page = -1;
int header_scan_page = -1;
int prescan_start_page = -1;
int saved_header_scan_page = -1;

void do_special(char *text, size_t) {
    if (debugging(DBG_DVI))
        std::printf("          `%s'\n", text);
}

bool scan_special(char *text, size_t, void *info) {
    pemu_assert(info != nullptr, "Must pass a data pointer when using HTEX");
    if (debugging(DBG_PS))
        std::printf("Scanning special `%s'.\n", text);
    return true;
}

void init_prescan() {
    int v = resource.prescan ? -1 : total_pages + 1;
    prescan_start_page = scanned_page = saved_header_scan_page = header_scan_page = color_scan_page = v;
    debug_line(DBG_FILES, "init_prescan: scanned_page = %d", scanned_page);
    if (resource.postscript == 0)
        header_scan_page = total_pages + 1;
    if (!resource.use_color)
        color_scan_page = total_pages + 1;
}
