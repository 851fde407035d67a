// Link areas as the specials and the glyphs of a page make them, the
// visited state, links left open across pages, and link targets.
#include <gtest/gtest.h>

#include <cctype>

#include <climits>
#include <cstring>
#include <string>

#include "base/globals.h"
#include "base/resources.h"
#include "dvi/colors.h"
#include "dvi/draw-state.h"
#include "dvi/page-colors.h"
#include "dvi/page-index.h"
#include "dvi/prescan.h"
#include "services/color-special.h"
#include "services/hypertex.h"
#include "services/link-targets.h"

namespace {

// Plays the part of the page interpreter for the link code: texts go to the special hook, glyph
// boxes are reported while a link is open, and the tests read back the anchor records, the visited
// marks and the colour in force. That state is shared by the whole program, so the fixture sets it
// anew before a test, and the order of specials and glyphs decides the record numbers. The prescan
// test first runs pages through the prescan functions, then draws one to see the carried link. The
// tests of link targets call plain functions and do without the fixture.
const color_value red = {65535, 0, 0};
const color_value blue = {0, 0, 65535};

class Links : public testing::Test {
protected:
    void SetUp() override {
        globals.program_name = "pemu";
        globals.debug = 0;
        total_pages = 6;
        current_page = 0;
        current_win = page_win = win_rec{};
        resource.link_style = 3;
        resource.link_color = const_cast<char *>("Blue");
        resource.visited_link_color = const_cast<char *>("Purple");
        // Written out by hand to match the two colour names above; opening a link pushes this
        // text, and the colour test expects it to give 0, 0, 65535.
        link_color_special = "push rgb 0.00 0.00 1.00";
        visited_link_color_special = "push rgb 0.50 0.00 0.50";
        init_colors({0, 0, 0}, 0, {65535, 65535, 65535}, 0xffffff);
        start_page_color_stack(0);
        currinf = draw_state{};
        // The active state is the same object that at() moves, so a special sees the point set
        // just before it.
        active_draw_state = &currinf;
        htex_reset_document();
    }
    void TearDown() override { active_draw_state = nullptr; }

    // The interpreter's point, in pixels at shrink factor 1.
    static void at(int x, int y) {
        // The horizontal position is fixed point with 16 fraction bits, so x = 100 is stored as
        // 6553600, while the vertical one is in whole pixels.
        currinf.pos.dvi_h = x << 16;
        currinf.pos.pixel_v = y;
    }
    // Returns whether a link is open after the special, not whether the special was understood; a
    // closing inside an outer link therefore still gives true.
    static bool special(const std::string &text) {
        htex_special_hook(text.c_str(), text.size());
        return inside_link;
    }
    // A glyph of 10 x 10 pixels with its top left at (x, y).
    static void glyph(int x, int y) {
        // The point lies on the bottom edge of the box, 10 below its top. Outside a link only the
        // point moves and no area is recorded.
        at(x, y + 10);
        if (inside_link)
            htex_record_position(x, y, 10, 10);
    }
    // The checked access throws for a record that does not exist, and a negative index turns into
    // a huge one and throws too.
    static const anchor &rec(int i) { return htex_page_anchors().anchors.at(static_cast<size_t>(i)); }
    static int count() { return htex_page_anchors().curr_cnt; }
};

TEST_F(Links, LinkTextGrowsOneAreaAndALineBreakChainsASecondPart) {
    at(100, 110);
    EXPECT_TRUE(special("<a href=\"#sec\">"));
    glyph(100, 100);
    glyph(110, 100);
    // Further left and lower than the glyph before, so it cannot extend the area 100 to 120 by 100
    // to 110; it starts record 1, which is chained to record 0 in both directions.
    glyph(20, 130); // the next line
    EXPECT_FALSE(special("</a>"));
    ASSERT_EQ(count(), 2);
    EXPECT_EQ(rec(0).ulx, 100);
    EXPECT_EQ(rec(0).uly, 100);
    EXPECT_EQ(rec(0).lrx, 120);
    EXPECT_EQ(rec(0).lry, 110);
    EXPECT_EQ(rec(1).href, "#sec");
    EXPECT_EQ(rec(0).next_wrapped, 1);
    EXPECT_EQ(rec(1).prev_wrapped, 0);
    EXPECT_EQ(rec(1).ulx, 20);

    int index = -1;
    EXPECT_STREQ(htex_find_anchor_at(25, 135, &index), "#sec");
    EXPECT_EQ(index, 1);
    // Inside only strictly within the sides, with a pixel of slack above and two below.
    EXPECT_EQ(htex_find_anchor_at(100, 105, &index), nullptr);
    // The area runs from y = 100 to 110, and the hits run from y = 100 to 111: 99 and 112 both
    // miss. At the left side x = 100 misses and 101 hits.
    EXPECT_EQ(htex_find_anchor_at(101, 99, &index), nullptr);
    EXPECT_NE(htex_find_anchor_at(101, 100, &index), nullptr);
    EXPECT_NE(htex_find_anchor_at(101, 111, &index), nullptr);
    EXPECT_EQ(htex_find_anchor_at(101, 112, &index), nullptr);
    // A miss also resets the index, so the number from the hit before does not linger.
    EXPECT_EQ(index, -1);

    // Clicking the second part marks both.
    set_visited(0, 1);
    // Only record 1 was marked; record 0 follows through the chain of wrapped parts.
    EXPECT_TRUE(is_visited(0, 0));
    EXPECT_TRUE(is_visited(0, 1));
}

// The records are 0 for the outer link, 1 for the name, 2 for the inner link and 3 for the outer
// link's second line. Record 2 is the newest when that line starts, so a wrap that simply took the
// last record would continue the inner link.
TEST_F(Links, TheInnermostOpenLinkGrowsAndWrapsNotTheNewestRecord) {
    at(0, 10);
    special("<a href=\"outer\">");
    glyph(0, 0);
    special("<a name=\"n\">");
    glyph(10, 0);
    special("</a>");
    special("<a href=\"inner\">");
    glyph(20, 0);
    special("</a>");
    EXPECT_TRUE(inside_link);
    glyph(0, 40); // the outer link goes on on the next line
    special("</a>");
    ASSERT_EQ(count(), 4);
    EXPECT_EQ(rec(1).name, "n");
    EXPECT_EQ(rec(1).ulx, INT_MAX) << "a name inside a link takes none of its text";
    // The glyphs at 0 and 10 both count for the outer link, the second although the name was open;
    // the one at 20 went to the inner link.
    EXPECT_EQ(rec(0).lrx, 20);
    EXPECT_EQ(rec(3).href, "outer");
    EXPECT_EQ(rec(3).prev_wrapped, 0);
    EXPECT_EQ(rec(0).next_wrapped, 3);
    // The value -1 means that no further part follows.
    EXPECT_EQ(rec(2).next_wrapped, -1);
}

// The target itself begins with = and ends with >, characters that the attribute reader strips
// around a value. A second part that parsed the first part's target again could lose them.
TEST_F(Links, WrappedPartsCopyTheTargetAsItStands) {
    at(0, 10);
    special("<a href=\"=top>\">");
    glyph(50, 0);
    glyph(0, 40);
    special("</a>");
    ASSERT_EQ(count(), 2);
    EXPECT_EQ(rec(0).href, "=top>");
    EXPECT_EQ(rec(1).href, "=top>");
}

TEST_F(Links, HyperrefTargetsReplaceThePlaceholdersOfEveryPart) {
    at(0, 10);
    // This opening names no target yet. Both parts are recorded with a placeholder, and the
    // description that arrives after the closing fills in each of them.
    EXPECT_TRUE(special("H.S end"));
    glyph(50, 0);
    glyph(0, 40);
    EXPECT_FALSE(special("H.L end"));
    EXPECT_FALSE(special("/Link /Dest (chapter.1) cvn /H /I"));
    ASSERT_EQ(count(), 2);
    EXPECT_EQ(rec(0).href, "#chapter.1");
    EXPECT_EQ(rec(1).href, "#chapter.1");

    struct form {
        const char *text;
        const char *href;
    } forms[] = {
        {"/Action << /S /URI /URI (http://x.org/a) >>", "http://x.org/a"},
        {"/Action << /S /GoToR /F (other.pdf) >>", "file:other.pdf"},
        {"/Action << /S /GoToR /F (file:o.pdf) >>", "file:o.pdf"},
    };
    for (const form &f : forms) {
        // The page is begun again for each form, so its link is record 0 once more.
        htex_begin_page(false, true, 0);
        special("H.S end");
        glyph(0, 0);
        special("H.A end");
        special(f.text);
        // A bare file name gains the file: prefix, and a name that already has it does not get a
        // second one.
        EXPECT_EQ(rec(0).href, f.href) << f.text;
    }
    // A name of the hyperref driver.
    htex_begin_page(false, true, 0);
    special("H.S end");
    special("H.R end");
    special("/View [/XYZ H.V] /Dest (page.2) cvn");
    // The same kind of opening, closed with H.R, ends up as a name to jump to: the name is set and
    // the target stays unset.
    EXPECT_EQ(rec(0).name, "page.2");
    EXPECT_FALSE(rec(0).href);
}

TEST_F(Links, BrokenAndStrayFormsAreIgnored) {
    // A description whose link began on the page before, closings without
    // an opening, descriptions without their parentheses.
    const char *stray[] = {"/Link /Dest (x) cvn", "/Action << /URI (y) >>", "</a>", "H.L end", "H.R end",
                           "/L /Dest x", "/A /URI (unclosed", "H.B"};
    for (const char *s : stray)
        EXPECT_FALSE(special(s)) << s;
    // None of the stray texts may leave a record behind, since they ran one after the other on the
    // same page.
    EXPECT_EQ(count(), 0);
    testing::internal::CaptureStderr();
    special("<a title=\"x\">");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "pemu: Warning: Skipping unimplemented htex special `title=\"x\">'\n");
    testing::internal::CaptureStderr();
    // Both control characters must come out as a backslash and three octal digits, ESC as \033 and
    // BEL as \007.
    special("<a \033]0;x\a>");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "pemu: Warning: Skipping unimplemented htex special `\\033]0;x\\007>'\n")
        << "the terminal gets no control characters from a document";
    special("</a>");
    // Two openings with unknown attributes came before and one closing has been used, so this one
    // leaves no link open, and the third closing must not change that.
    EXPECT_FALSE(special("</a>"));
    EXPECT_FALSE(special("</a>"));
}

TEST_F(Links, AClosingPopsTheLinkColourOnlyWhenItsOpeningPushedOne) {
    color_special("push rgb 1 0 0");
    special("<a href=\"#a\">");
    EXPECT_EQ(color_in_force(), blue);
    special("</a>");
    EXPECT_EQ(color_in_force(), red);

    // Visited, and no colour for visited links: nothing is pushed, and the
    // document's colour stays.
    set_visited(0, 1);
    resource.visited_link_color = nullptr;
    special("<a href=\"#b\">");
    EXPECT_EQ(color_in_force(), red);
    special("</a>");
    // A closing that popped without a matching push would take away the document's red here.
    EXPECT_EQ(color_in_force(), red);

    // Text colouring off: no colour either way.
    resource.link_style = 1;
    special("<a href=\"#c\">");
    special("</a>");
    EXPECT_EQ(color_in_force(), red);
}

TEST_F(Links, RedrawsKeepTheRecordsAndTheVisitedStateUntilTheFileChanges) {
    auto draw = [&] {
        htex_begin_page(false, false, 0);
        at(0, 10);
        special("<a href=\"#a\">");
        glyph(0, 0);
        special("</a>");
        special("<a href=\"#b\">");
        glyph(50, 0);
        special("</a>");
    };
    draw();
    set_visited(0, 1);
    // The second drawing numbers its links from 0 again, so #b is record 1 as before and finds its
    // mark.
    draw();
    EXPECT_EQ(rec(1).href, "#b");
    EXPECT_TRUE(is_visited(0, 1));
    EXPECT_FALSE(is_visited(0, 0));
    htex_resize_page();
    draw();
    EXPECT_TRUE(is_visited(0, 1));
    // Unlike a resize, this forgets the visited marks, as the record numbers of another file mean
    // other links.
    htex_reset_document();
    draw();
    EXPECT_FALSE(is_visited(0, 1));
}

// The prescan's passes over a page as the interpreter runs them.
void prescan_page(int page, const std::vector<std::string> &specials) {
    prescan_info pi;
    pi.page = page;
    htex_prescan_save();
    htex_prescan_reset_anchor_count();
    // The depth before the page is kept for comparison: a greater one afterwards means that a link
    // opened here is still open at the end.
    int depth = htex_prescan_get_depth();
    for (const std::string &s : specials)
        htex_prescan_special(s.c_str(), s.size(), &pi);
    int now = htex_prescan_get_depth();
    if (now > depth) {
        pi.anchor = htex_prescan_top(now);
        pi.pass = 1;
        // The first pass has already changed the stack, so it is reset before the same specials
        // are run a second time to find the link noted in pi.
        htex_prescan_reset_stack();
        for (const std::string &s : specials)
            htex_prescan_special(s.c_str(), s.size(), &pi);
    } else if (now > 0 && page > 0) {
        // Nothing was left open by this page, but an earlier link still is. Page 2 has no
        // specials, goes from depth 1 to 1, and so takes over the entry of page 1.
        htex_prescan_copy_page(page - 1, page);
    }
}

TEST_F(Links, ALinkLeftOpenAtTheEndOfAPageGoesOnAtTheTopOfTheNext) {
    prescan_page(0, {"<a href=\"#done\">", "</a>"});
    prescan_page(1, {"<a name=\"n\">", "</a>", "<a href=\"#open\">", "<a href=\"#inner\">", "</a>"});
    prescan_page(2, {});
    prescan_page(3, {"</a>"});
    // Two kinds of absence differ here: a null pointer, which must not be dereferenced, and an
    // entry that holds no value because no link is open at the end of that page.
    ASSERT_NE(htex_prescan_open_link(1), nullptr);
    EXPECT_EQ(*htex_prescan_open_link(0), std::nullopt);
    EXPECT_EQ(*htex_prescan_open_link(1), "#open");
    EXPECT_EQ(*htex_prescan_open_link(2), "#open") << "a link over a whole page";
    EXPECT_EQ(*htex_prescan_open_link(3), std::nullopt);

    current_page = 2;
    htex_begin_page(false, false, 2);
    EXPECT_TRUE(inside_link);
    ASSERT_EQ(count(), 1);
    EXPECT_EQ(rec(0).href, "#open");
    // The carried link begins as a small record at the page's edge. The glyph at (30, 30) does not
    // stretch it but starts a second part chained to it.
    EXPECT_EQ(rec(0).lrx, 1);
    glyph(30, 30);
    special("</a>");
    EXPECT_FALSE(inside_link);
    ASSERT_EQ(count(), 2);
    EXPECT_EQ(rec(1).href, "#open");
    EXPECT_EQ(rec(1).prev_wrapped, 0);
    EXPECT_EQ(rec(1).ulx, 30);

    // An interrupted prescan of a page forgets what it found there.
    htex_prescan_save();
    htex_prescan_restore(2);
    EXPECT_EQ(*htex_prescan_open_link(2), std::nullopt);
}

// No value means a remote address. Otherwise the result is the name to open: file: goes in any
// case of letters, //localhost goes with it, and an unknown scheme such as foo: is part of a file
// name.
TEST(LinkTargets, LocalParts) {
    struct local_case {
        const char *name;
        std::optional<std::string> local;
    } cases[] = {
        {"file:///home/u/a.pdf", "//home/u/a.pdf"},
        {"file://localhost/a.pdf", "/a.pdf"},
        {"FILE:x.dvi", "x.dvi"},
        {"MAILTO:x", std::nullopt},
        {"http://example.org/", std::nullopt},
        {"z39.50s://host", std::nullopt},
        {"foo:bar", "foo:bar"},
        {"plain.dvi", "plain.dvi"},
    };
    for (const local_case &c : cases)
        EXPECT_EQ(url_local_part(c.name), c.local) << c.name;
}

TEST(LinkTargets, EveryRemoteSchemeInAnyCaseIsRemote) {
    const char *const schemes[] = {
        "http:",  "ftp:",     "https:",  "mailto:", "news:",   "nntp:",   "telnet:", "nfs:",     "gopher:",
        "wais:",  "prospero:", "z39.50s", "z39.50r", "cid:",   "mid:",    "vemmi:",  "service:", "imap:",
        "acap:",  "rtsp:",    "tip:",    "pop:",    "data:",   "dav:",    "opaquelocktoken:", "sip:", "tel:",
        "fax:",   "modem:",   "ldap:",   "soap.beep:", "soap.beeps:", "afs:", "tn3270:", "mailserver:",
    };
    for (const char *scheme : schemes) {
        // The two z39.50 schemes are listed without their colon.
        std::string lower = std::string(scheme) + (std::strchr(scheme, ':') ? "" : ":") + "//host/a.dvi";
        std::string upper = lower;
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        for (char &c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(url_local_part(lower.c_str()), std::nullopt) << lower;
        EXPECT_EQ(url_local_part(upper.c_str()), std::nullopt) << upper;
        // Only the whole prefix counts: one letter short is a file name.
        std::string cut = std::string(scheme).substr(1) + "x";
        // For http: the cut text is ttp:x, which must come back unchanged.
        EXPECT_EQ(url_local_part(cut.c_str()), cut) << cut;
    }
}

TEST(LinkTargets, AttributeValuesAndAnchorsOfDviFiles) {
    struct value_case {
        const char *text;
        const char *value;
    } values[] = {
        {"=\"#sec\">", "#sec"}, {" = x.dvi >", "x.dvi"}, {"=\"open", "open"}, {"", ""}, {"=\"\"", ""},
        {"==\">", ""},
    };
    // A missing closing quote gives the rest of the text, and an empty text gives an empty value.
    for (const value_case &c : values)
        EXPECT_EQ(attribute_value(c.text, std::strlen(c.text)), c.value) << c.text;

    auto split = check_relative_name("other.DVI#sec");
    ASSERT_TRUE(split);
    EXPECT_EQ(split->file, "other.DVI");
    EXPECT_EQ(split->anchor, "sec");
    // Refused in turn: nothing before the extension, another extension, no anchor, and no file
    // name.
    for (const char *none : {".dvi#x", "other.pdf#sec", "other.dvi", "#sec"})
        EXPECT_FALSE(check_relative_name(none)) << none;
}

TEST(LinkTargets, NewInstanceArguments) {
    globals.debug = 0;
    page_win.shrinkfactor = 3;
    EXPECT_EQ(pemu_instance_args("/usr/bin/pemu", "/d/other.dvi", "sec"),
              (std::vector<std::string>{"/usr/bin/pemu", "-name", "pemu", "-anchorposition", "sec", "-s", "3",
                                        "/d/other.dvi"}));
    globals.debug = 0x1000;
    std::vector<std::string> args = pemu_instance_args("pemu", "-x.dvi", nullptr);
    // The file name is left out of this comparison because its absolute form depends on the
    // working directory. The null anchor drops its option, and 0x1000 is passed on in decimal.
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 7),
              (std::vector<std::string>{"pemu", "-name", "pemu", "-debug", "4096", "-s", "3"}));
    EXPECT_EQ(args.back().front(), '/') << "a file name is never read as an option";
    globals.debug = 0;
}

} // namespace
