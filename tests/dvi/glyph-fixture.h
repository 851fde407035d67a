// Glyphs drawn from pictures, and drawing one glyph into a page image in
// memory, for the shrinking and colour tests.
#ifndef PEMU_TESTS_DVI_GLYPH_FIXTURE_H
#define PEMU_TESTS_DVI_GLYPH_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globals.h"
#include "base/resources.h"
#include "dvi/colors.h"
#include "dvi/dvi-draw.h"
#include "dvi/fonts.h"
#include "dvi/glyph-draw.h"
#include "dvi/image-target.h"
#include "dvi/offscreen.h"

namespace glyphtest {

// rows: '#' ink, anything else none; (x, y) the reference point counted
// from the top left pixel.
inline glyph make_glyph(const std::vector<std::string> &rows, int x, int y) {
    glyph g;
    size_t w = rows.empty() ? 0 : rows[0].size();
    EXPECT_TRUE(alloc_bitmap(&g.bitmap, w, rows.size()));
    for (size_t j = 0; j < rows.size(); ++j)
        for (size_t i = 0; i < rows[j].size(); ++i)
            if (rows[j][i] == '#')
                g.bitmap.row(static_cast<int>(j))[i / 32] |= 1u << (i % 32);
    g.x = static_cast<int16_t>(x);
    g.y = static_cast<int16_t>(y);
    return g;
}

inline uint32_t grey(int v) { return static_cast<uint32_t>(v) * 0x010101u; }

// The drawing state of a page in a w × h window at shrink factor s.
inline void begin_window(int s, int w, int h) {
    current_win = win_rec{};
    current_win.shrinkfactor = s;
    current_win.width = w;
    current_win.height = h;
    globals.redraw_region = {0, w, 0, h};
    start_page_colors();
}

// A fresh image of the window, in the background of the page.
inline page_image window_image(int w, int h) {
    page_image img;
    img.background = static_cast<uint32_t>(bg_current->pixel);
    img.reset(w, h);
    return img;
}

// Puts g with its reference point at (ref_x, ref_y) of img, in the window
// and colours set up.
inline void paint(page_image &img, glyph &g, int s, int ref_x, int ref_y) {
    image_target target(img);
    set_page_target(&target);
    put_glyph(g, ref_x, ref_y, s);
    set_page_target(nullptr);
}

// Puts g into a fresh w × h window at the start of a page.
inline page_image draw_glyph(glyph &g, int s, int ref_x, int ref_y, int w = 40, int h = 30) {
    begin_window(s, w, h);
    page_image img = window_image(w, h);
    paint(img, g, s, ref_x, ref_y);
    return img;
}

// The settings of a viewer drawing into memory, black on white, greyscale.
class glyph_test : public testing::Test {
protected:
    static void SetUpTestSuite() { offscreen_init("pemu"); }
    void SetUp() override {
        resource.use_grey = True;
        resource.density = 40;
        resource.gamma = 1;
        resource.copy = False;
        resource.thorough = False;
        globals.gc.do_copy = false;
        set_color_device(nullptr);
        offscreen_set_colors({0, 0, 0}, {65535, 65535, 65535});
    }
    void TearDown() override { set_color_device(nullptr); }
};

} // namespace glyphtest

#endif
