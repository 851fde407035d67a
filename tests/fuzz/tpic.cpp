// tpic commands, one a line, into a page in memory: the parsers of their
// numbers and the drawing of paths, dashes, dots, arcs and splines with
// whatever numbers they hold.
#include <string>

#include "base/globals.h"
#include "dvi/draw-state.h"
#include "dvi/dvi-init.h"
#include "dvi/image-target.h"
#include "services/special.h"
#include "services/tpic.h"
#include "tests/fuzz/fuzz-support.h"

namespace {
// A document's size bounds what its commands may draw; an input is a small
// document.
constexpr int max_commands = 256;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::init();
    std::string text = fuzz::text(data, size);
    static page_image img;
    img.reset(160, 120);
    image_target target(img);
    set_page_target(&target);
    tpic_conv = 0.6;
    current_win = win_rec{};
    current_win.shrinkfactor = text.empty() ? 1 : 1 + static_cast<unsigned char>(text[0]) % 8;
    currinf = draw_state{};
    currinf.pos.dvi_h = 40 << 16;
    currinf.pos.pixel_v = 30;
    globals.redraw_region = {0, 160, 0, 120};
    tpic_begin_page();
    fuzz::surviving_fatal_errors([&] {
        size_t at = 0;
        for (int n = 0; n < max_commands && at <= text.size(); ++n) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(at, end - at);
            do_special(line.data(), line.size());
            at = end + 1;
        }
    });
    set_page_target(nullptr);
    return 0;
}
