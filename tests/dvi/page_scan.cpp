// pemu-scan: the page scans of the viewer, without a display, for the
// end-to-end tests.
//   pemu-scan [-offset pixels] [-ignorehyphens] [-caseless] [-hushchars] [-not1lib]
//             file.dvi page what
// what is one of
//   text                  the page's plain text
//   search                the page's text as the search buffer takes it
//   select L T R B        the text inside the rectangle (unshrunk pixels)
//   match FROM TO         "box L T R B" per line of the byte span FROM..TO
//                         of the search-buffer text
//   boxes                 "box L T R B" per glyph and rule, "special TEXT"
//                         per special, in the order of the page
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/resources.h"
#include "dvi/dvi-draw.h"
#include "dvi/geom-scan.h"
#include "dvi/offscreen.h"
#include "dvi/page-index.h"
#include "dvi/page-text.h"
#include "dvi/prescan.h"
#include "services/special.h"

namespace {

void print_box(geom_scan_info *, int left, int top, int right, int bottom) {
    std::printf("box %d %d %d %d\n", left, top, right, bottom);
}

void print_special(geom_scan_info *, const char *text, size_t length) {
    std::printf("special %.*s\n", static_cast<int>(length), text);
}

void print_match_boxes(const w_info &w) {
    for (unsigned i = 0; i <= w.bboxes_idx && i < w.bboxes.size(); ++i)
        if (w.bboxes[i].left < 2147483647)
            std::printf("box %d %d %d %d\n", w.bboxes[i].left, w.bboxes[i].top, w.bboxes[i].right,
                        w.bboxes[i].bottom);
}

int usage() {
    std::fprintf(stderr, "usage: pemu-scan [options] file.dvi page text|search|select L T R B|match FROM TO|boxes\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    install_special_handlers();
    globals.program_name = "pemu";
    offscreen_init(argv[0]);
    search_settings settings;
    settings.case_sensitive = true;
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-'; ++arg) {
        std::string opt = argv[arg];
        if (opt == "-offset" && arg + 1 < argc)
            resource.xoffset_int = resource.yoffset_int = std::atoi(argv[++arg]);
        else if (opt == "-ignorehyphens")
            settings.ignore_hyphens = settings.ignore_linebreaks = true;
        else if (opt == "-caseless")
            settings.case_sensitive = false;
        else if (opt == "-hushchars")
            resource.hush_chars = True;
        else if (opt == "-not1lib")
            resource.t1lib = False;
        else
            return usage();
    }
    if (argc - arg < 3)
        return usage();
    if (!offscreen_open(argv[arg]))
        return 1;
    int page = std::atoi(argv[arg + 1]);
    if (page < 0 || page >= total_pages) {
        std::fprintf(stderr, "no page %d\n", page);
        return 1;
    }
    std::string what = argv[arg + 2];
    char **rest = argv + arg + 3;
    int nrest = argc - arg - 3;
    FILE *fp = globals.dvi_file.bak_fp;
    // The viewer scans the page it shows, after the prescan reached it.
    current_page = page;
    prescan(fp);

    w_info w;
    searchinfo match;
    page_mapping_pair mapping[2];
    if (what == "boxes" && nrest == 0) {
        geom_box_info boxes;
        boxes.box_cb = print_box;
        geom_scan_info info;
        info.special_cb = print_special;
        info.data = &boxes;
        geom_scan(geom_do_char, fp, &info, page);
        return 0;
    }
    if (what == "text" && nrest == 0) {
        scan_page_text(fp, &w, page);
    } else if (what == "search" && nrest == 0) {
        w.build_search_buffer = true;
        w.settings = &settings;
        settings.search_state = &match;
        scan_page_text(fp, &w, page);
    } else if (what == "select" && nrest == 4) {
        w.select_in_box = true;
        w.bboxes = {{std::atoi(rest[0]), std::atoi(rest[1]), std::atoi(rest[2]), std::atoi(rest[3])}};
        scan_page_text(fp, &w, page);
    } else if (what == "match" && nrest == 2) {
        match.from_pos = std::atoi(rest[0]);
        match.to_pos = std::atoi(rest[1]);
        settings.search_state = &match;
        w.collect_match_boxes = true;
        w.settings = &settings;
        mapping[0] = {page, -1};
        w.page_mapping = mapping;
        scan_page_text(fp, &w, page);
        print_match_boxes(w);
        return 0;
    } else {
        return usage();
    }
    std::fwrite(w.txt_buf.data(), 1, w.txt_buf.size(), stdout);
    return 0;
}
