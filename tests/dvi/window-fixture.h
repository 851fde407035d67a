// Pages drawn into a window of a private Xvfb and into memory, to be
// compared pixel for pixel: the window and memory tests share these.
#ifndef PEMU_TESTS_DVI_WINDOW_FIXTURE_H
#define PEMU_TESTS_DVI_WINDOW_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dvi/color-device.h"
#include "dvi/colors.h"
#include "dvi/offscreen.h"
#include "dvi/shrink.h"
#include "dvi/x-target.h"
#include "tests/dvi/bare-window.h"
#include "tests/dvi/dvi-builder.h"

namespace windowtest {

using namespace dvitest;

// The colours a page is drawn in.
struct colours {
    color_value fg{0, 0, 0}, bg{65535, 65535, 65535};
};

inline unsigned long true_color_pixel(const color_value &c) {
    return (static_cast<unsigned long>(c.red >> 8) << 16) | (static_cast<unsigned long>(c.green >> 8) << 8) |
           (c.blue >> 8);
}

// Page p at shrink s into memory, the top left w × h pixels, with the frame
// in the window's highlight pixel.
inline page_image memory_page(int p, int s, int w, int h, const colours &c) {
    set_color_device(nullptr);
    offscreen_set_colors(c.fg, c.bg);
    reset_fonts();
    page_image img;
    img.highlight = static_cast<uint32_t>(resource.hl_Pixel);
    offscreen_draw_page(p, s, img, w, h);
    return img;
}

// The same colours on the display (a 24-bit TrueColor one).
inline void use_window_colours(const colours &c) {
    resource.fore_Pixel = true_color_pixel(c.fg);
    resource.back_Pixel = true_color_pixel(c.bg);
    init_x_colors(false);
    reset_fonts();
    // As the drawing area is made with the background resource.
    XSetWindowBackground(G_display, page_win.win, resource.back_Pixel);
}

// The first pixels where two pictures differ, for a failure message.
inline std::string first_differences(const std::vector<uint32_t> &got, const std::vector<uint32_t> &want, int w) {
    std::string out;
    int shown = 0;
    size_t n = got.size() < want.size() ? got.size() : want.size();
    long differ = 0;
    for (size_t i = 0; i < n; ++i)
        if (got[i] != want[i]) {
            ++differ;
            if (shown++ < 8) {
                char line[96];
                std::snprintf(line, sizeof line, " (%zu,%zu) %06x not %06x", i % static_cast<size_t>(w),
                              i / static_cast<size_t>(w), got[i], want[i]);
                out += line;
            }
        }
    if (got.size() != want.size())
        out += " sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
    return std::to_string(differ) + " pixels differ:" + out;
}

} // namespace windowtest

#endif
