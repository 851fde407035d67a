// tpic graphics drawn into memory: paths, dashes, dots, arcs, ellipses and
// splines where the commands put them; the warnings and what survives them;
// the path forgotten between drawings; colour and shrink; hostile numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/globals.h"
#include "base/resources.h"
#include "dvi/draw-state.h"
#include "dvi/dvi-draw.h"
#include "dvi/image-target.h"
#include "dvi/offscreen.h"
#include "tests/dvi/dvi-builder.h"
#include "tests/dvi/pixel-set.h"
#include "tests/services/offscreen-fixture.h"

using namespace dvitest;

namespace {

// The tpic origin of every page: one inch in (600 pixels) plus the BOP's
// rounding: DVI units are pixels here, and a milli-inch is 0.6 pixels.
constexpr int origin = 601;
constexpr int view = 1400; // the part of the page drawn

bytes specials(const std::vector<std::string> &texts) {
    bytes out;
    for (const std::string &t : texts)
        out = cat({out, special(t)});
    return out;
}

// A 4 × 4 rule at (100, 100) from the origin, drawn after everything else:
// the page went on.
bytes marker() { return cat({op(141), op_n(146, 100, 4), op_n(160, 100, 4), set_rule(4, 4), op(142)}); }
bool has_marker(const page_image &img) { return img.ink(origin + 101, origin + 98); }

// Ink within r pixels of (dx, dy) from the origin.
bool near(const pixel_set &s, int dx, int dy, int r = 2) {
    for (int j = -r; j <= r; ++j)
        for (int i = -r; i <= r; ++i)
            if (s.count({origin + dx + i, origin + dy + j}))
                return true;
    return false;
}

pixel_set row(int y, int x0, int x1) {
    pixel_set out;
    for (int x = x0; x <= x1; ++x)
        out.insert({x, y});
    return out;
}

// The runs of ink along a row, as [first, last] pairs.
std::vector<std::pair<int, int>> runs(const page_image &img, int y) {
    std::vector<std::pair<int, int>> out;
    for (int x = 0; x < img.width; ++x)
        if (img.ink(x, y)) {
            if (!out.empty() && out.back().second == x - 1)
                out.back().second = x;
            else
                out.push_back({x, x});
        }
    return out;
}

int steps_left = 0;
void give_up_at_a_step() {
    if (--steps_left == 0)
        throw draw_abort{};
}

class Tpic : public offscreen_specials_test {
protected:
    page_image draw(int page = 0, int s = 1) {
        page_image img;
        offscreen_draw_page(page, s, img, view, view);
        return img;
    }
    // One page of these specials (and the marker); what it draws and warns.
    page_image draw_page_of(const std::vector<std::string> &texts, std::string *warnings = nullptr, int s = 1) {
        testing::internal::CaptureStderr();
        open({cat({specials(texts), marker()})});
        page_image img = draw(0, s);
        std::string err = testing::internal::GetCapturedStderr();
        if (warnings != nullptr)
            *warnings = err;
        else
            EXPECT_EQ(err, "");
        return img;
    }
    // The picture less the marker.
    pixel_set figure(const page_image &img) {
        pixel_set out = ink_of(img);
        for (int y = origin + 97; y <= origin + 100; ++y)
            for (int x = origin + 100; x <= origin + 103; ++x)
                out.erase({x, y});
        return out;
    }
};

TEST_F(Tpic, APathIsDrawnAsConnectedOnePixelLines) {
    page_image img = draw_page_of({"pa 0 0", "pa 1000 0", "pa 1000 500", "fp"});
    pixel_set want = row(origin, origin, origin + 600);
    for (int y = origin; y <= origin + 300; ++y)
        want.insert({origin + 600, y});
    EXPECT_EQ(figure(img), want);
    EXPECT_TRUE(has_marker(img));
    // The path is gone once drawn: a second "fp" draws nothing.
    EXPECT_EQ(figure(draw_page_of({"pa 0 0", "pa 1000 0", "fp", "fp"})), row(origin, origin, origin + 600));
    // "ip" discards it.
    EXPECT_EQ(figure(draw_page_of({"pa 0 0", "pa 1000 0", "ip", "fp"})), pixel_set{});
}

TEST_F(Tpic, DashesAndDotsComeInTheirNumberAndPlaces) {
    // 1000 milli-inches in dashes of 0.1 inch: 6 dashes, gaps of 80.
    page_image dashed = draw_page_of({"pa 0 0", "pa 1000 0", "da 0.1"});
    std::vector<std::pair<int, int>> want;
    for (int i = 0; i < 6; ++i)
        want.push_back({origin + 108 * i, origin + 108 * i + 60});
    EXPECT_EQ(runs(dashed, origin), want);
    EXPECT_EQ(figure(dashed).size(), 6u * 61);

    // Dots every 0.05 inch: 21 single pixels, 30 pixels apart.
    page_image dotted = draw_page_of({"pa 0 0", "pa 1000 0", "dt 0.05"});
    want.clear();
    for (int i = 0; i <= 20; ++i)
        want.push_back({origin + 30 * i, origin + 30 * i});
    EXPECT_EQ(runs(dotted, origin), want);
    EXPECT_EQ(figure(dotted).size(), 21u);

    // Only the first segment of the path is drawn, and the path is emptied.
    EXPECT_EQ(figure(draw_page_of({"pa 0 0", "pa 150 0", "pa 150 900", "da 0.1", "fp"})),
              row(origin, origin, origin + 90));
}

TEST_F(Tpic, EdgeCases) {
    struct {
        const char *what;
        std::vector<std::string> texts;
        pixel_set want;
    } cases[] = {
        {"a dashed line shorter than twice its dash is solid", {"pa 0 0", "pa 150 0", "da 0.1"},
         row(origin, origin, origin + 90)},
        {"a dotted line of length 0 is two dots at its start", {"pa 10 10", "pa 10 10", "dt 0.1"},
         {{origin + 6, origin + 6}}},
        {"a spline through two identical points draws nothing", {"pa 10 10", "pa 10 10", "sp"}, {}},
        {"a spline of one point draws nothing", {"pa 10 10", "sp"}, {}},
        {"an invisible arc draws nothing", {"ia 0 0 500 500 0 3"}, {}},
        {"fill modes draw nothing", {"pa 0 0", "pa 100 0", "sh", "wh", "bk"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(figure(draw_page_of(c.texts)), c.want);
    }
}

// The points of an ellipse as a path: m segments from angle 0 round.
std::vector<std::string> ellipse_path(int xr, int yr, int m) {
    std::vector<std::string> out;
    double step = 2 * M_PI / m;
    for (int i = 0; i <= m; ++i) {
        double a = i * step;
        out.push_back("pa " + std::to_string(static_cast<int>(std::trunc(xr * std::cos(a) + 0.5))) + " " +
                      std::to_string(static_cast<int>(std::trunc(yr * std::sin(a) + 0.5))));
    }
    out.push_back("fp");
    return out;
}

TEST_F(Tpic, ArcsAndEllipses) {
    // A full ellipse of radius 500: 2π√500 rounds to 141, 80 at most, 40
    // segments.
    pixel_set ellipse = figure(draw_page_of({"ar 0 0 500 500 0 6.283"}));
    EXPECT_EQ(ellipse, figure(draw_page_of(ellipse_path(500, 500, 40))));
    EXPECT_EQ(ellipse, figure(draw_page_of({"ar 0 0 500 500 -1 100"})));
    // Up to 6.28 it is an arc through the path, of other segments.
    pixel_set arc = figure(draw_page_of({"ar 0 0 500 500 0 6.28"}));
    EXPECT_NE(arc, ellipse);
    EXPECT_GT(arc.size(), 1500u);

    // Half round, through the bottom (y grows downwards); chords of 21
    // segments a round come within 4 pixels of the circle.
    auto near = [](const pixel_set &s, int dx, int dy) { return ::near(s, dx, dy, 5); };
    pixel_set half = figure(draw_page_of({"ar 0 0 500 500 0 3.14159"}));
    EXPECT_TRUE(near(half, 300, 0) && near(half, -300, 0) && near(half, 0, 300));
    EXPECT_FALSE(near(half, 0, -300));
    // An end below the start: through angle 0, from the top to the bottom.
    pixel_set wrapped = figure(draw_page_of({"ar 0 0 500 500 4.71239 1.5708"}));
    EXPECT_TRUE(near(wrapped, 0, -300) && near(wrapped, 300, 0) && near(wrapped, 0, 300));
    EXPECT_FALSE(near(wrapped, -300, 0));
    // A pending path is drawn before the arc: 0 to -59 pixels (-59.5 rounds
    // towards 0).
    pixel_set with_path = figure(draw_page_of({"pa 0 0", "pa 0 -100", "ar 0 0 500 500 0 3.14159"}));
    EXPECT_EQ(with_path.size(), half.size() + 60);
}

TEST_F(Tpic, ASplineRunsNearItsControlPolygon) {
    pixel_set spline = figure(draw_page_of({"pa 0 0", "pa 500 500", "pa 1000 0", "sp"}));
    // From end point to end point, halfway between the middle point and the
    // middle of its neighbours' chord: (500, 375) milli-inches.
    EXPECT_TRUE(near(spline, 0, 0));
    EXPECT_TRUE(near(spline, 600, 0));
    EXPECT_TRUE(near(spline, 300, 225));
    for (const auto &p : spline)
        EXPECT_LE(p.second, origin + 226) << p.first;
}

TEST_F(Tpic, WarningsDrawNothingElseAndThePageGoesOn) {
    struct {
        std::vector<std::string> texts;
        std::string warning;
        pixel_set want;
    } cases[] = {
        {{"pn x"}, "invalid .ps command format:  x", {}},
        {{"pn"}, "invalid .ps command format: ", {}},
        {{"pa 0 0", "da 0.1", "pa 1000 0", "fp"}, "invalid conditions for dotted/dashed line",
         row(origin, origin, origin + 600)},
        {{"pa 0 0", "pa 1000 0", "dt 0", "fp"}, "invalid conditions for dotted/dashed line",
         row(origin, origin, origin + 600)},
        {{"pa 0 0", "pa 1000 0", "da x", "fp"}, "invalid format for dotted/dashed line:  x",
         row(origin, origin, origin + 600)},
        {{"ar 1 2 3"}, "invalid arc specification:  1 2 3", {}},
        {{"ar 0 0 9 9 nan 1"}, "invalid arc specification:  0 0 9 9 nan 1", {}},
        {{"ia 1 2 3"}, "invalid arc specification:  1 2 3", {}},
        {{"pa 0 0", "pa 1 x", "pa 1000 0", "fp"}, "Malformed path command", row(origin, origin, origin + 600)},
        {{"pa"}, "Malformed path command", {}},
        {{"pa 2147483648 0"}, "Malformed path command", {}},
        // A document's text reaches the terminal only as printable bytes.
        {{"pn \033]0;x\007"}, "invalid .ps command format:  \\033]0;x\\007", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.texts.back());
        std::string warnings;
        page_image img = draw_page_of(c.texts, &warnings);
        EXPECT_EQ(warnings, "pemu: Warning: " + c.warning + "\n");
        EXPECT_EQ(figure(img), c.want);
        EXPECT_TRUE(has_marker(img));
    }
    std::string warnings;
    draw_page_of({"pn 3", "pa 0 0", "pa 100 0", "fp"}, &warnings);
    EXPECT_EQ(warnings, "");
}

TEST_F(Tpic, ALongPathDrawsCompletely) {
    // A zigzag of 2,000 points down the page, one row per point.
    std::vector<std::string> texts;
    for (int i = 0; i < 2000; ++i)
        texts.push_back("pa " + std::to_string(i % 2 * 500) + " " + std::to_string(i));
    texts.push_back("fp");
    testing::internal::CaptureStderr();
    open({specials(texts)});
    page_image img;
    offscreen_draw_page(0, 1, img, 1000, 2000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Ink in every row of the zigzag's height, down to its last point.
    int last_row = origin + static_cast<int>(std::trunc(1999 * 0.6 + 0.5));
    for (int y = origin; y <= last_row; ++y) {
        bool any = false;
        for (int x = origin; x <= origin + 300 && !any; ++x)
            any = img.ink(x, y);
        ASSERT_TRUE(any) << y;
    }
    EXPECT_TRUE(img.ink(origin + 300, last_row));
    EXPECT_FALSE(img.ink(origin + 300, last_row + 1));
}

TEST_F(Tpic, DrawingsGivenUpLeaveNoPointsBehind) {
    // 200 points, each after a rule (a drawing step), then the path drawn.
    bytes body;
    for (int i = 0; i < 200; ++i)
        body = cat({body, op(141), op_n(146, 500 + i % 20 * 3, 4), set_rule(2, 2), op(142),
                    special("pa " + std::to_string(i * 7 % 700) + " " + std::to_string(i * 3))});
    body = cat({body, special("fp"), marker()});
    bytes unflushed = specials({"pa 0 0", "pa 900 900", "pa 0 900"});
    open({body, unflushed});
    page_image whole = draw(0);
    ASSERT_TRUE(has_marker(whole));
    // Given up while the points are collected, and while they are drawn.
    for (int at : {120, 300}) {
        SCOPED_TRACE(at);
        steps_left = at;
        drawing_loop.offscreen_step = give_up_at_a_step;
        page_image partial = draw(0);
        drawing_loop.offscreen_step = nullptr;
        EXPECT_FALSE(has_marker(partial));
        page_image again = draw(0);
        EXPECT_EQ(again.pixels, whole.pixels);
    }
    // A page that never draws its path leaves nothing to the next drawing.
    draw(1);
    EXPECT_EQ(draw(0).pixels, whole.pixels);
}

TEST_F(Tpic, LinesTakeTheForegroundColourAndStayOnePixelWhenShrunk) {
    page_image img = draw_page_of(
        {"color push rgb 1 0 0", "pa 0 0", "pa 1000 0", "fp", "color pop", "pa 0 100", "pa 1000 100", "fp"});
    EXPECT_EQ(img.at(origin + 300, origin), 0xff0000u);
    EXPECT_EQ(img.at(origin + 300, origin + 60), 0x000000u);

    // At shrink 4: a diagonal has one black pixel per column.
    open({specials({"pa 0 0", "pa 1000 500", "fp"})});
    page_image shrunk = draw(0, 4);
    std::set<int> columns;
    for (const auto &p : ink_of(shrunk)) {
        EXPECT_EQ(shrunk.at(p.first, p.second), 0x000000u);
        EXPECT_TRUE(columns.insert(p.first).second) << "two pixels in column " << p.first;
    }
    EXPECT_EQ(columns.size(), 151u); // 600 pixels at shrink 1, 150 at 4, both ends
}

TEST_F(Tpic, HostileNumbersEndInTime) {
    const std::vector<std::vector<std::string>> cases = {
        {"ar 0 0 100 100 0 100"},
        {"ar 0 0 -5 -5 0 7"},
        {"ar 0 0 -5 -5 1 2"},
        {"ar 0 0 9 9 1e30 2e30"},
        {"ar 0 0 9 9 1 1e30"},
        {"ar 2147483647 2147483647 2147483647 2147483647 0 7"},
        {"ar 2147483647 2147483647 2147483647 -2147483648 1 2"},
        {"pa 0 0", "pa 6000 8000", "da 1e-30"},
        {"pa 0 0", "pa 6000 8000", "dt 1e-30"},
        {"pa 0 0", "pa 6000 8000", "dt 1e30"},
        {"pa 0 0", "pa 6000 8000", "da inf"},
        {"pa 2000000000 0", "pa -2000000000 0", "pa 0 2000000000", "pa 2147483647 -2147483648", "fp"},
        {"pa 0 0", "pa 1000000000 0", "pa 0 1000000000", "pa -1000000000 -1000000000", "sp"},
        {"pa 2147483647 2147483647", "pa -2147483648 -2147483648", "pa 2147483647 -2147483648", "sp"},
        {"pa 0 0", "pa 2147483647 2147483647", "da 0.1"},
        {"pa -2147483648 5", "pa 2147483647 5", "dt 1e-9"},
        {"pa -2147483648 5", "pa 2147483647 -5", "da 1e-9"},
    };
    for (const auto &texts : cases) {
        SCOPED_TRACE(texts.back());
        std::string warnings;
        page_image img = draw_page_of(texts, &warnings);
        EXPECT_TRUE(has_marker(img));
    }
    // A horizontal line from far left to far right crosses the page as one
    // row, not wrapped round.
    pixel_set far = figure(draw_page_of({"pa -2000000000 10", "pa 2000000000 10", "fp"}));
    EXPECT_EQ(far, row(origin + 6, 0, view - 1));
}

// A target that records the lines sent to it.
class line_recorder : public canvas_target {
public:
    void draw_rule_line(int x1, int y1, int x2, int y2) override { lines.push_back({x1, y1, x2, y2}); }
    std::vector<std::vector<int>> lines;
};

TEST_F(Tpic, LinesBeyondOneEdgeOfTheRedrawAreaAreNotSent) {
    line_recorder rec;
    set_page_target(&rec);
    current_win = win_rec{};
    current_win.shrinkfactor = 1;
    current_win.base_x = 10;
    current_win.base_y = 20;
    globals.redraw_region = {100, 200, 100, 200};
    put_line(200, 50, 300, 300);  // at or beyond the right edge
    put_line(0, 150, 99, 0);      // left of the left edge
    put_line(50, 200, 500, 250);  // at or below the bottom
    put_line(150, 99, 500, 0);    // above the top
    put_line(0, 0, 1000, 1000);   // crossing the area: whole
    put_line(199, 199, 199, 199); // inside
    put_line(-100000, 150, 100000, 150);
    set_page_target(nullptr);
    std::vector<std::vector<int>> want = {{-10, -20, 990, 980}, {189, 179, 189, 179}, {-32768, 130, 32767, 130}};
    EXPECT_EQ(rec.lines, want);
}

} // namespace
