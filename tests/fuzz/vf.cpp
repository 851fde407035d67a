// A virtual font as a document uses it: read when the document's font
// definition loads it, then every character set through its packets into
// the subfonts of the seed tree, at full size and shrunk.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dvi/fonts.h"
#include "dvi/offscreen.h"
#include "tests/fuzz/fuzz-support.h"

namespace {

void put(std::vector<uint8_t> &b, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One page that sets each code of 0-255, and 300, at the same place in
// font 0, the virtual font, at 10 pt and 600 dpi.
std::vector<uint8_t> document(const std::string &font_name) {
    std::vector<uint8_t> b = {247, 2};
    auto units = [&] {
        put(b, 25400000, 4);
        put(b, 473628672, 4);
        put(b, 1000, 4);
    };
    auto fnt_def = [&] {
        b.insert(b.end(), {243, 0});
        put(b, 0, 4);
        put(b, 10 << 16, 4);
        put(b, 10 << 16, 4);
        b.insert(b.end(), {0, static_cast<uint8_t>(font_name.size())});
        b.insert(b.end(), font_name.begin(), font_name.end());
    };
    units();
    b.push_back(0);
    size_t bop = b.size();
    b.push_back(139);
    for (int i = 0; i < 10; ++i)
        put(b, 0, 4);
    put(b, 0xffffffffu, 4);
    b.insert(b.end(), {160, 0, 20, 0, 0}); // down4 20 pt
    fnt_def();
    b.push_back(171);
    for (uint32_t code = 0; code < 256; ++code)
        b.insert(b.end(), {141, 128, static_cast<uint8_t>(code), 142});
    b.insert(b.end(), {141, 129, 300 >> 8, 300 & 0xff, 142, 140});
    size_t post = b.size();
    b.push_back(248);
    put(b, static_cast<uint32_t>(bop), 4);
    units();
    put(b, 50 << 16, 4);
    put(b, 50 << 16, 4);
    put(b, 2, 2);
    put(b, 1, 2);
    fnt_def();
    b.push_back(249);
    put(b, static_cast<uint32_t>(post), 4);
    b.insert(b.end(), {2, 223, 223, 223, 223});
    return b;
}

// The document, written once beside the font.
const std::string &document_path(const std::string &font_name) {
    static std::string path;
    if (path.empty()) {
        path = font_name + ".dvi";
        std::vector<uint8_t> dvi = document(font_name);
        FILE *fp = std::fopen(path.c_str(), "wb");
        if (fp == nullptr || std::fwrite(dvi.data(), 1, dvi.size(), fp) != dvi.size() || std::fclose(fp) != 0) {
            std::perror(path.c_str());
            std::abort();
        }
        std::atexit([] { std::remove(path.c_str()); });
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
    forget_document_fonts();
    delete_unused_fonts();
    return 0;
}
