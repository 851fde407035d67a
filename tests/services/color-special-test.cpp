// Colour and background specials on drawn pages: the colour of every rule,
// the stacks pages inherit in any order of drawing, the prescan's warnings,
// and the restart when prescanning was off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dvi/image-target.h"
#include "dvi/offscreen.h"
#include "dvi/page-index.h"
#include "base/globals.h"
#include "base/resources.h"
#include "services/special.h"
#include "tests/dvi/dvi-builder.h"
#include "tests/services/offscreen-fixture.h"

using namespace dvitest;

namespace {

// Builds small DVI pages from specials and rules, draws them into memory and reads one pixel per
// rule, so that what a page did to the colour stack shows as a list of colours. A test hands its
// pages to open and then asks rules_of for them, often out of document order, because the stack a
// page inherits must not depend on what was drawn before. Warnings are compared, text and count,
// through captured standard error. Settings such as resource.prescan are changed before open.
constexpr uint32_t black = 0x000000, white = 0xffffff, red = 0xff0000, green = 0x00ff00, blue = 0x0000ff;

// A 10 × 10 rule; rule k of a page is drawn at x 601 + 10k.
bytes rule() { return set_rule(10, 10); }

class ColorSpecials : public offscreen_specials_test {
protected:
    // The colour of each of the page's first n rules.
    std::vector<uint32_t> rules_of(int page, int n, page_image *out = nullptr) {
        // The page is drawn afresh at each call, so asking twice for one page also tests a redraw.
        // With n 0 no pixel is sampled, and the call serves to draw the page and fill out.
        page_image img;
        offscreen_draw_page(page, 1, img, 800, 800); // the rules lie in the top left
        std::vector<uint32_t> got;
        // Rule k covers ten pixels from x 601 + 10k, so 606 + 10k falls in its middle: 616 for
        // rule 1, which starts at 611.
        for (int k = 0; k < n; ++k)
            got.push_back(img.at(606 + 10 * k, 597));
        if (out != nullptr)
            *out = img;
        return got;
    }
};

using colours = std::vector<uint32_t>;

// A push whose colour cannot be read still adds an entry, a copy of the one below. In the second
// case the pop takes away that copy, so the last rule is red and not black. The half red of cmyk 0
// 1 1 0.5 comes from 1 - 0 - 0.5, which is 0x80 in eight bits.
TEST_F(ColorSpecials, PushPopAndGlobalChangesOnOnePage) {
    struct {
        const char *what;
        bytes body;
        colours want;
    } cases[] = {
        {"named", cat({special("color push Red"), rule(), special("color pop"), rule()}), {red, black}},
        {"a name in the wrong case repeats the colour below",
         cat({special("color push Red"), special("color push red"), rule(), special("color pop"), rule()}),
         {red, red}},
        {"rgb with a fourth number, cmyk, hsb and gray",
         cat({special("color push rgb 0 1 0 0.5"), rule(), special("color push cmyk 0 1 1 0.5"), rule(),
              special("color push hsb 1 1 1"), rule(), special("color push gray 1"), rule()}),
         {green, 0x800000, red, white}},
        {"nested", cat({special("color push Red"), rule(), special("color push rgb 0 0 1"), rule(),
                        special("color pop"), rule(), special("color pop"), rule()}),
         {red, blue, red, black}},
        {"a pop after a global change on the page is ignored",
         cat({special("color rgb 0 0 1"), rule(), special("color push Red"), rule(), special("color pop"), rule()}),
         {blue, red, red}},
        {"an invalid global change changes nothing", cat({special("color rgb 2 0 0"), rule()}), {black}},
    };
    // Each case is a document of its own, so no colour carries over from the case before. Some
    // bodies cause warnings; they are captured to keep the output quiet and not compared.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        open({c.body});
        EXPECT_EQ(rules_of(0, static_cast<int>(c.want.size())), c.want);
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(ColorSpecials, PagesStartWithTheStackThePagesBeforeLeft) {
    open({cat({rule(), special("color push rgb 0 0 1"), rule()}), cat({rule(), special("color push Red"), rule()}),
          cat({rule(), special("color pop"), rule(), special("color pop"), rule()}), cat({rule()})});
    // Page 2 inherits blue with red on top: its first pop uncovers page 1's blue, its second
    // empties the stack, and page 3 therefore starts black.
    const colours want[] = {{black, blue}, {blue, red}, {red, blue, black}, {black}};
    // Page 2 comes first, before the pages whose pushes it needs, and again last, to show that
    // drawing the others left its starting stack alone.
    for (int page : {2, 0, 3, 1, 2}) {
        SCOPED_TRACE(page);
        EXPECT_EQ(rules_of(page, static_cast<int>(want[page].size())), want[page]);
    }
}

TEST_F(ColorSpecials, AGlobalChangeInTheDocumentHoldsForThePagesAfterIt) {
    testing::internal::CaptureStderr();
    open({cat({special("color push Red"), special("color rgb 0 1 0"), rule()}), cat({rule()}),
          cat({special("color pop"), rule()})});
    // Page 0 is never drawn here, yet its global change must reach page 1.
    EXPECT_EQ(rules_of(1, 1), colours{green});
    // The pop removes the pushed entry, but the global change had also recoloured what lies below
    // it, so the rule stays green.
    EXPECT_EQ(rules_of(2, 1), colours{green});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "pemu: Warning: Global color change occurred with non-empty color stack!\n"
                   "Trying to recover by setting all stack entries to that color.\n");
}

TEST_F(ColorSpecials, PushesOnAStackThatAGlobalChangeMadeOneColour) {
    testing::internal::CaptureStderr();
    // The three pushed entries all turn green, and the last push puts red above them. Page 1 pops
    // red and one green and pushes blue, which leaves two greens under a blue for page 2.
    open({cat({special("color push Red"), special("color push rgb 0 1 0"), special("color push rgb 0 0 1"),
               special("color rgb 0 1 0"), special("color push Red")}),
          cat({rule(), special("color pop"), rule(), special("color pop"), special("color push rgb 0 0 1"), rule()}),
          cat({rule(), special("color pop"), rule(), special("color pop"), special("color pop"), rule()}),
          cat({rule(), special("color pop"), rule()})});
    EXPECT_EQ(rules_of(1, 3), (colours{red, green, blue}));
    // Page 2 has popped everything, so page 3 starts with an empty stack. Its own pop is the one
    // that warns, and the colour remains the global green.
    EXPECT_EQ(rules_of(3, 2), (colours{green, green}));
    EXPECT_EQ(rules_of(2, 3), (colours{blue, green, green}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "pemu: Warning: Global color change occurred with non-empty color stack!\n"
              "Trying to recover by setting all stack entries to that color.\n"
              "pemu: Warning: Color pop occurred with empty color stack.\n");
}

TEST_F(ColorSpecials, APopTooManyAndABadColourWarnInThePrescanOnce) {
    testing::internal::CaptureStderr();
    open({cat({special("color pop"), special("color push rgb 1.5 0 0"), rule()}), cat({rule()})});
    // Drawing page 1 needs the stack page 0 leaves, so the prescan meets both faulty specials
    // here, before page 0 itself is drawn.
    rules_of(1, 1);
    rules_of(0, 1);
    rules_of(1, 1);
    std::string err = testing::internal::GetCapturedStderr();
    // the prescan warns once; drawing page 0 warns about the colour itself
    EXPECT_EQ(err, "pemu: Warning: Color pop occurred with empty color stack.\n"
                   "pemu: Warning: Ignoring invalid color name in special `color push rgb 1.5 0 0'\n"
                   "pemu: Warning: Ignoring invalid color name in special `<NULL>'\n");
}

TEST_F(ColorSpecials, DeepStacksAcrossManyPages) {
    const char *names[] = {"color push Red", "color push rgb 0 1 0", "color push rgb 0 0 1"};
    const uint32_t pushed[] = {red, green, blue};
    std::vector<bytes> pages;
    // Each page adds one entry and none is popped before the last page, so the stack grows to 3000
    // entries.
    constexpr int n = 3000;
    for (int p = 0; p < n; ++p)
        pages.push_back(cat({rule(), special(names[p % 3])}));
    pages.push_back(cat({rule(), special("color pop"), rule()}));
    open(pages);
    // The last page starts with the push of page 2999, blue as 2999 % 3 is 2, and its pop uncovers
    // that of page 2998, green.
    EXPECT_EQ(rules_of(n, 2), (colours{pushed[(n - 1) % 3], pushed[(n - 2) % 3]}));
    EXPECT_EQ(rules_of(1, 1), colours{red});
    EXPECT_EQ(rules_of(0, 1), colours{black});
}

TEST_F(ColorSpecials, ABackgroundHoldsFromItsPageToTheNextBackground) {
    open({cat({rule()}), cat({rule()}), cat({special("background rgb 0 0 1"), rule()}), cat({rule()}),
          cat({special("background Red"), rule()}), cat({rule()})});
    const uint32_t want[] = {white, white, blue, blue, red, red};
    // Page 4 is drawn first, so later pages must find the background of their own place in the
    // document, not the one used last.
    for (int page : {4, 0, 2, 5, 1, 3}) {
        SCOPED_TRACE(page);
        page_image img;
        EXPECT_EQ(rules_of(page, 1, &img), colours{black});
        EXPECT_EQ(img.background, want[page]);
        // This point lies away from the rule, so it shows that the background was painted and not
        // merely recorded.
        EXPECT_EQ(img.at(700, 700), want[page]);
    }
}

TEST_F(ColorSpecials, WithColoursOffNothingChanges) {
    resource.use_color = False;
    open({cat({special("background Red"), special("color push Red"), rule()}), cat({rule()})});
    page_image img;
    EXPECT_EQ(rules_of(1, 1, &img), colours{black});
    EXPECT_EQ(img.background, white);
    EXPECT_EQ(rules_of(0, 1), colours{black});
}

TEST_F(ColorSpecials, WithoutPrescanAPopWithNothingToPopRestartsThePageOnce) {
    resource.prescan = False;
    testing::internal::CaptureStderr();
    open({cat({special("color pop"), rule(), special("color push Red"), rule()}), cat({rule()})});
    // A start beyond the last page means that no page is due for prescanning.
    EXPECT_EQ(prescan_start_page, total_pages + 1);
    EXPECT_EQ(rules_of(0, 2), (colours{black, red}));
    // The pop on an empty stack made the page ask for the prescan, and -1 is what the start page
    // holds from then on.
    EXPECT_EQ(prescan_start_page, -1);
    EXPECT_EQ(rules_of(1, 1), colours{red});
    // Drawing page 0 again neither restarts it nor repeats the warning, which is why a single line
    // is expected below.
    EXPECT_EQ(rules_of(0, 2), (colours{black, red}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "pemu: Warning: Color pop occurred with empty color stack.\n");
}

TEST_F(ColorSpecials, WithoutPrescanABackgroundOnPageOneShowsOnPageThree) {
    resource.prescan = False;
    open({cat({special("background Red")}), cat({rule()}), cat({rule()})});
    page_image img;
    rules_of(2, 1, &img);
    EXPECT_EQ(img.background, white); // page 1 was never drawn: nothing asked for the prescan
    // No rule is sampled; drawing page 0 lets its background special be met, and that sets off the
    // prescan.
    rules_of(0, 0, &img);
    EXPECT_EQ(img.background, red);
    rules_of(2, 1, &img);
    EXPECT_EQ(img.background, red);
}

} // namespace
