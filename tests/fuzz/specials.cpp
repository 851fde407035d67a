// The special parsers: colours in both syntaxes, paper sizes, and the
// keyword dispatch while drawing and in the prescan, on a page of a
// two-page document whose state is set up as the prescan leaves it.
#include <string>

#include "base/globals.h"
#include "base/resources.h"
#include "dvi/colors.h"
#include "dvi/page-colors.h"
#include "dvi/page-index.h"
#include "dvi/prescan.h"
#include "services/color-parse.h"
#include "services/papersize-special.h"
#include "services/special.h"
#include "tests/fuzz/fuzz-support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::init();
    std::string text = fuzz::text(data, size);
    fuzz::surviving_fatal_errors([&] {
        color_value c;
        parse_color(text.c_str(), text.c_str(), &c, false);
        parse_color(nullptr, text.c_str(), &c, true);
        const char *p = text.c_str();
        parse_papersize_dimen(&p);

        total_pages = 2;
        pageinfo_allocate(total_pages);
        init_prescan();
        scanned_page = 0;
        free_page_colors();
        init_colors({0, 0, 0}, 0, {65535, 65535, 65535}, 0xffffff);
        start_page_color_stack(1);
        globals.warn_specials = true;
        std::string drawn = text, scanned = text;
        do_special(drawn.data(), drawn.size());
        prescan_info info;
        scan_special(scanned.data(), scanned.size(), &info);
        set_page_colors();
    });
    // The next input finds no links, colours or figures of this one.
    fuzz::forget_document();
    return 0;
}
