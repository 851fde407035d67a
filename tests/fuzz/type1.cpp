// A Type 1 font as the font map names it: read on the first glyph a page
// needs, at the map's three uses of one file (its own encoding, a vector of
// an encoding file, slanted and extended), every code rendered at text size
// and some at tiny and display sizes, drawn at full size and shrunk to
// grey, and the page text taken from its glyph names.
#include <cstdio>

#include "base/globals.h"
#include "dvi/offscreen.h"
#include "dvi/page-index.h"
#include "dvi/page-text.h"
#include "dvi/t1-fonts.h"
#include "tests/fuzz/fuzz-support.h"

namespace {

// The seed tree's map has kt1, kt1enc and kt1sl, all from fuzzt1.pfb.
const std::string &document_path() {
    static std::string path;
    if (path.empty()) {
        path = fuzz::own_directory() + "/type1.dvi";
        fuzz::dvi_commands every_code, sizes;
        for (uint8_t k = 0; k < 3; ++k) {
            every_code.push().down((14 + 14 * k) << 16).font(k);
            for (uint32_t code = 0; code < 256; ++code)
                every_code.push().set(code).pop();
            every_code.pop();
        }
        for (uint8_t k = 3; k < 6; ++k) {
            sizes.push().down((10 + 40 * (k - 3)) << 16).font(k);
            for (uint32_t code : {65u, 66u, 111u, 12u, 14u, 128u, 193u, 97u, 9u, 0u, 300u})
                sizes.set(code);
            sizes.pop();
        }
        fuzz::write_file(path, fuzz::dvi_file({{0, "kt1"},
                                               {1, "kt1enc"},
                                               {2, "kt1sl"},
                                               {3, "kt1", 2 << 16},
                                               {4, "kt1enc", 16 << 16},
                                               {5, "kt1sl", 24 << 16}},
                                              {every_code, sizes}));
    }
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::init();
    fuzz::as_font_file(data, size, ".pfb", "fuzzt1");
    fuzz::surviving_fatal_errors([&] {
        if (!offscreen_open(document_path().c_str()))
            return;
        page_image img;
        for (int page = 0; page < total_pages; ++page) {
            // Shrinking costs: only the page of few glyphs is shrunk.
            for (int s : {1, 3})
                if (s == 1 || page == 1)
                    offscreen_draw_page(page, s, img, 256, 256);
            w_info text;
            scan_page_text(globals.dvi_file.bak_fp, &text, page);
        }
    });
    fuzz::forget_document();
    forget_t1_outlines();
    return 0;
}
