// X helpers that need no display: clipping to the redraw region and the
// resolution of the server information.
#include <gtest/gtest.h>

#include "base/globals.h"
#include "gui/x_util.h"

namespace {

struct Rect {
    int x, y, w, h;
    bool operator==(const Rect &o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

std::ostream &operator<<(std::ostream &os, const Rect &r) {
    return os << r.x << "," << r.y << " " << r.w << "x" << r.h;
}

TEST(ClipRectToRegion, AgainstTheRegion) {
    init_global_state();
    globals.redraw_region = {100, 200, 50, 150}; // min_x, max_x, min_y, max_y
    struct {
        Rect in;
        bool inside;
        Rect out;
    } cases[] = {
        {{120, 60, 10, 10}, true, {120, 60, 10, 10}},   // wholly inside
        {{0, 0, 400, 400}, true, {100, 50, 100, 100}},  // over all four edges
        {{90, 40, 20, 20}, true, {100, 50, 10, 10}},    // over the top left corner
        {{190, 140, 30, 30}, true, {190, 140, 10, 10}}, // over the bottom right corner
        {{80, 60, 20, 10}, false, {80, 60, 20, 10}},    // touches the left edge
        {{200, 60, 5, 5}, false, {200, 60, 5, 5}},      // starts at the right edge
        {{120, 30, 5, 20}, false, {120, 30, 5, 20}},    // touches the top edge
        {{120, 150, 5, 5}, false, {120, 150, 5, 5}},    // starts at the bottom edge
    };
    for (const auto &c : cases) {
        Rect r = c.in;
        EXPECT_EQ(clip_rect_to_region(&r.x, &r.y, &r.w, &r.h), c.inside) << c.in;
        EXPECT_EQ(r, c.out) << c.in;
        XRectangle xr = {static_cast<short>(c.in.x), static_cast<short>(c.in.y),
                         static_cast<unsigned short>(c.in.w), static_cast<unsigned short>(c.in.h)};
        EXPECT_EQ(clip_xrect_to_region(&xr), c.inside) << c.in;
        EXPECT_EQ((Rect{xr.x, xr.y, xr.width, xr.height}), c.out) << c.in;
    }
}

TEST(ClipRectToRegion, AnEmptyRegionTakesNothing) {
    init_global_state();
    for (redraw_box box : {redraw_box{100, 100, 0, 500}, redraw_box{0, 500, 70, 70}}) {
        globals.redraw_region = box;
        Rect r = {0, 0, 1000, 1000};
        EXPECT_FALSE(clip_rect_to_region(&r.x, &r.y, &r.w, &r.h));
        EXPECT_EQ(r, (Rect{0, 0, 1000, 1000}));
    }
}

TEST(ScrollPageIfNeeded, WithoutPermissionNothingIsRead) {
    // No widgets exist: a call without the permission must not touch them.
    init_global_state();
    target_scroll_pending = false;
    scroll_page_if_needed(10, 0, 10, 0);
    EXPECT_FALSE(target_scroll_pending);
}

TEST(XServerInfo, DotsPerInch) {
    struct {
        int pixels, mm, dpi;
    } cases[] = {
        {1280, 338, 96}, {1024, 270, 96}, {3840, 508, 192}, {100, 254, 10},
        {1280, 0, 0},    {1024, -5, 0}, // a server that reports no size
    };
    for (const auto &c : cases)
        EXPECT_EQ(dots_per_inch(c.pixels, c.mm), c.dpi) << c.pixels << " px, " << c.mm << " mm";
}

} // namespace
