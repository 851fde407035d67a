// A DVI file as the viewer takes it: opened, checked and indexed, then every
// page prescanned and drawn, at full size and shrunk, into a bounded area,
// with the specials dispatched as the viewer dispatches them (colours,
// links and the prescan's link pass, figures, tpic, source specials).
#include "dvi/colors.h"
#include "dvi/fonts.h"
#include "dvi/offscreen.h"
#include "dvi/page-index.h"
#include "services/figure-files.h"
#include "services/hypertex.h"
#include "services/special.h"
#include "tests/fuzz/fuzz-support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::init();
    static bool dispatching = (install_special_handlers(), true);
    (void)dispatching;
    const std::string &path = fuzz::as_file(data, size, ".dvi");
    fuzz::surviving_fatal_errors([&] {
        if (!offscreen_open(path.c_str()))
            return;
        page_image img;
        for (int page = 0; page < total_pages && page < 64; ++page)
            for (int s : {1, 4})
                offscreen_draw_page(page, s, img, 512, 512);
    });
    fuzz::forget_document();
    return 0;
}
