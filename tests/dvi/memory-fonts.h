// Fonts made in memory for the interpreter's tests: virtual fonts from DVI
// bytes, and pixel fonts whose glyphs are read already.
#ifndef PEMU_TESTS_DVI_MEMORY_FONTS_H
#define PEMU_TESTS_DVI_MEMORY_FONTS_H

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dvi-builder.h"
#include "dvi/dvi-draw.h"
#include "dvi/fonts.h"
#include "glyph-fixture.h"

namespace dvitest {

// Each macro's DVI bytes by character code; a DVI unit is a pixel.
struct memory_vf {
    font f;
    explicit memory_vf(const char *name) {
        f.name = name;
        f.flags = FONT_VIRTUAL | FONT_IN_USE | FONT_LOADED;
        f.set_char_p = set_vf_char;
        f.dimconv = 65536;
        f.vf_macros.resize(256);
        f.max_char = 255;
    }
    void define(uint32_t code, const bytes &program, long advance) {
        auto storage = std::make_unique<uint8_t[]>(program.size() + 1);
        std::copy(program.begin(), program.end(), storage.get());
        f.vf_macros[code] = {storage.get(), storage.get() + program.size(), advance};
        f.vf_storage.push_back(std::move(storage));
    }
};

// Glyphs drawn from pictures (see glyphtest::make_glyph), codes up to max.
struct memory_pixel_font {
    font f;
    memory_pixel_font(const char *name, uint32_t max) {
        f.name = name;
        f.flags = FONT_IN_USE | FONT_LOADED;
        f.set_char_p = set_char;
        f.glyphs.resize(max + 1);
        f.max_char = max;
    }
    void define(uint32_t code, const std::vector<std::string> &rows, int x, int y, long advance_pixels) {
        glyph &g = f.glyphs[code];
        g = glyphtest::make_glyph(rows, x, y);
        g.addr = 1;
        g.dvi_adv = advance_pixels * 65536;
    }
};

} // namespace dvitest

#endif
