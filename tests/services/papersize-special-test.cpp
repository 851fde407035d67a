// The paper-size special: the sizes of the page it is on and of the pages
// after it, the magnified form, the user's forced paper and bad values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dvi/image-target.h"
#include "dvi/offscreen.h"
#include "dvi/page-index.h"
#include "dvi/paper-size.h"
#include "base/globals.h"
#include "base/resources.h"
#include "services/papersize-special.h"
#include "services/special.h"
#include "tests/dvi/dvi-builder.h"
#include "tests/services/offscreen-fixture.h"

using namespace dvitest;

namespace {

// Builds small DVI documents with one special per page, draws the last page and compares the
// recorded size of every page with the expected pixels. The Papersize tests all go through
// sizes(), which takes one string per page, while the last test calls the dimension parser
// directly. Sizes are in pixels at 600 per inch, so 1in gives 600.
struct size {
    int w, h;
    bool operator==(const size &) const = default;
};
std::ostream &operator<<(std::ostream &o, const size &s) { return o << s.w << "x" << s.h; }

// 21cm by 29.7cm at 600 pixels per inch: 21 / 2.54 * 600 = 4960.6, rounded to 4961.
constexpr size a4{4961, 7016};

class Papersize : public offscreen_specials_test {
protected:
    // The page and window sizes of every page once the last one is drawn.
    std::vector<size> sizes(const std::vector<std::string> &specials, uint32_t mag = 1000) {
        dvi_file dvi;
        dvi.mag = mag;
        // Multiplied in 64 bits before dividing; at mag 2000 num is halved, so num times mag stays
        // the same.
        dvi.num = static_cast<uint32_t>(dvi.num * 1000ull / mag); // a DVI unit stays a pixel
        for (const std::string &s : specials)
            dvi.pages.push_back(s.empty() ? bytes{138} : special(s));
        temp_file file(dvi.build());
        EXPECT_TRUE(offscreen_open(file.path.c_str()));
        page_image img;
        // Only the last page is drawn, so the sizes of earlier pages depend on the prescan the
        // fixture turns on.
        offscreen_draw_page(total_pages - 1, 1, img, 10, 10);
        std::vector<size> got;
        for (int p = 0; p < total_pages; ++p) {
            EXPECT_EQ(pageinfo_get_page_width(p), pageinfo_get_window_width(p));
            EXPECT_EQ(pageinfo_get_page_height(p), pageinfo_get_window_height(p));
            got.push_back({pageinfo_get_page_width(p), pageinfo_get_page_height(p)});
        }
        return got;
    }
};

TEST_F(Papersize, ASizeHoldsFromItsPageToTheNextSpecial) {
    EXPECT_EQ(sizes({"", "papersize=1in,2in", "", "papersize = 29.7cm , 21cm", ""}),
              (std::vector<size>{a4, {600, 1200}, {600, 1200}, {7016, 4961}, {7016, 4961}}));
    EXPECT_TRUE(have_papersize_special());
}

TEST_F(Papersize, TheMagnifiedFormScalesByTheDocumentsMagnification) {
    // 1in is 600 pixels, doubled to 1200 by magnification 2000; without the star it stays 600.
    EXPECT_EQ(sizes({"papersize=*1in,2in"}, 2000), (std::vector<size>{{1200, 2400}}));
    EXPECT_EQ(sizes({"papersize=1in,2in"}, 2000), (std::vector<size>{{600, 1200}}));
}

TEST_F(Papersize, AForcedPaperIgnoresTheSpecials) {
    paper_forced = true;
    EXPECT_EQ(sizes({"papersize=1in,2in"}), (std::vector<size>{a4}));
}

TEST_F(Papersize, BadValuesWarnAndChangeNothing) {
    const char *bad[] = {"0in,1in", "1in,0in", "1in", "x,y", "99999999in,1in", "-1in,1in"};
    for (const char *v : bad) {
        SCOPED_TRACE(v);
        testing::internal::CaptureStderr();
        // The first page's valid 600x600 must carry over to the second, whose special is rejected.
        EXPECT_EQ(sizes({"papersize=1in,1in", std::string("papersize=") + v}), (std::vector<size>{{600, 600}, {600, 600}}));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("pemu: Warning: Invalid papersize special `") + v + "'\n");
    }
}

TEST(PapersizeDimen, UnitsAfterEachNumberOrAtTheEnd) {
    resource.pixels_per_inch = 600;
    struct {
        const char *text;
        int pixels;
        const char *rest;
    } cases[] = {
        {"1in,2in", 600, ",2in"},
        {"72.27pt ,x", 600, " ,x"},
        {"2.54 cm", 600, ""},
        {"8.5,11in", 5100, ",11in"},         // the unit of the whole text
        {"12345678901234in", 0, ""},          // a number of 14 characters
        {"in", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const char *p = c.text;
        EXPECT_EQ(parse_papersize_dimen(&p), c.pixels);
        EXPECT_STREQ(p, c.rest);
    }
}

} // namespace
