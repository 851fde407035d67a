// A virtual font as a document uses it: read when the document's font
// definition loads it, then every character set through its packets into
// the subfonts of the seed tree, at full size and shrunk.
#include <string>

#include "dvi/offscreen.h"
#include "tests/fuzz/fuzz-support.h"

namespace {

// One page that sets each code of 0-255, and 300, at the same place in
// font 0, the virtual font, at 10 pt and 600 dpi; written once beside it.
const std::string &document_path(const std::string &font_name) {
    static std::string path;
    if (path.empty()) {
        path = fuzz::own_directory() + "/" + font_name + ".dvi";
        fuzz::dvi_commands page;
        page.down(20 << 16).font(0);
        for (uint32_t code = 0; code < 256; ++code)
            page.push().set(code).pop();
        page.push().set(300).pop();
        fuzz::write_file(path, fuzz::dvi_file({{0, font_name}}, {page}));
    }
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::init();
    const std::string &dvi = document_path(fuzz::as_font_file(data, size, ".vf"));
    fuzz::surviving_fatal_errors([&] {
        if (!offscreen_open(dvi.c_str()))
            return;
        page_image img;
        for (int s : {1, 4})
            offscreen_draw_page(0, s, img, 256, 256);
    });
    // The next input is read afresh, and its subfonts with it.
    fuzz::forget_document();
    return 0;
}
