// The texts of PostScript specials: "ps:" in its forms, "psfile=" with its
// keywords and the figure boxes the scans get. The PostScript goes nowhere.
#include "dvi/dvi-init.h"
#include "dvi/ps-procs.h"
#include "services/ps-special.h"
#include "services/psfile-args.h"
#include "tests/fuzz/fuzz-support.h"

namespace {
void ignore_box(void *, long, long, long, long) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::init();
    psp = no_ps_procs;
    dimconv = 8.302200083022;
    std::string text = fuzz::text(data, size);
    fuzz::surviving_fatal_errors([&] {
        std::string copy = text;
        ps_special(copy.data());
        copy = text;
        epsf_special(copy.data());
        find_rotation(text.c_str());
        prescan_figure_bbox(nullptr, ignore_box, text.c_str(), 0, 0);
        prescan_figure_bbox(nullptr, ignore_box, ("psfile=" + text).c_str(), 0, 0);
    });
    return 0;
}
