// Link specials as a page gives them, one per line, with a glyph after each:
// the link areas, the hyperref forms and the prescan's record of links open
// across pages; and the link targets they name.
#include <string>

#include "base/globals.h"
#include "base/resources.h"
#include "dvi/colors.h"
#include "dvi/draw-state.h"
#include "dvi/page-colors.h"
#include "dvi/page-index.h"
#include "dvi/prescan.h"
#include "services/hypertex.h"
#include "services/link-targets.h"
#include "tests/fuzz/fuzz-support.h"

namespace {

// Empty text still gives one empty line, and a final newline gives an empty line after it. Setting
// end to the text's size at the last line moves start past the size, which ends the loop.
template <typename Body> void for_each_line(const std::string &text, Body body) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        body(text.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::init();
    std::string text = fuzz::text(data, size);
    fuzz::surviving_fatal_errors([&] {
        total_pages = 3;
        current_page = 1;
        current_win = page_win = win_rec{};
        // The low two bits of the first byte keep the style within 0 to 3; the byte also stays
        // part of the first line.
        resource.link_style = text.empty() ? 3 : text[0] & 3;
        link_color_special = "push rgb 0 0 1";
        visited_link_color_special = "push rgb 1 0 1";
        init_colors({0, 0, 0}, 0, {65535, 65535, 65535}, 0xffffff);
        start_page_color_stack(1);
        currinf = draw_state{};
        active_draw_state = &currinf;
        // Drops the links of the previous input, so that each input starts from an empty document.
        htex_reset_document();
        prescan_info info;
        // Both passes read the same lines, so links left open by page 0 are still there when page
        // 1 is scanned.
        for (int page = 0; page < 2; ++page) {
            info.page = page;
            info.pass = page;
            htex_prescan_save();
            htex_prescan_reset_anchor_count();
            for_each_line(text, [&](const std::string &line) { htex_prescan_special(line.c_str(), line.size(), &info); });
            if (page == 1 && htex_prescan_get_depth() > 0)
                htex_prescan_copy_page(0, 1);
        }
        htex_begin_page(false, false, 1);
        int x = 400, y = 0;
        for_each_line(text, [&](const std::string &line) {
            htex_special_hook(line.c_str(), line.size());
            // Glyphs run left and down, so that links wrap.
            x = (x + 370) % 500;
            y += 7;
            // The horizontal position has 16 fraction bits; x stays below 500, so the shift fits
            // an int.
            currinf.pos.dvi_h = x << 16;
            currinf.pos.pixel_v = y;
            // The box reaches from y - 10 down to y, and is recorded only while a link is open.
            if (inside_link)
                htex_record_position(x, y - 10, 10, 10);
        });
        int index = -1;
        // This point is the middle of the last glyph's box, so it hits a link if that glyph was
        // recorded in one.
        if (htex_find_anchor_at(x + 5, y - 5, &index) != nullptr)
            set_visited(1, index);
        (void)url_local_part(text.c_str());
        (void)check_relative_name(text.c_str());
        (void)attribute_value(text.c_str(), text.size());
        active_draw_state = nullptr;
    });
    return 0;
}
