// The window target under a private Xvfb: a pass composed in memory and
// sent in one go leaves the window as the page drawn into memory, pixel for
// pixel, in every colour mode, with shared memory and without; a small
// redraw region changes exactly that region; objects beyond the visible part
// still reach the window; an interrupted pass shows what it drew; a writer
// handed the window mid-pass keeps what it drew; pages drawn one after
// another leave nothing of each other; the shared segment is marked for
// removal once attached.
#include <gtest/gtest.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "dvi/color-change.h"
#include "dvi/dvi-draw.h"
#include "dvi/image-target.h"
#include "dvi/x-target.h"
#include "base/resources.h"
#include "tests/dvi/interrupting-target.h"
#include "tests/dvi/window-fixture.h"
#include "tests/base/private-xvfb.h"

using namespace windowtest;

namespace {

constexpr int win_w = 600, win_h = 440;

std::unique_ptr<private_xvfb> server;

// Rules of many sizes in rows, some reaching beyond the window: no fonts
// needed.
bytes rules_page() {
    bytes body;
    for (int row = 0; row < 14; ++row) {
        body = cat({body, op(141), op_n(158, 9 + 31 * row, 2)});
        for (int i = 0; i < 12; ++i)
            body = cat({body, set_rule(3 + (row * 7 + i * 5) % 29, 2 + (row + i * 3) % 41), op_n(143, 13, 1)});
        body = cat({body, op(142)});
    }
    return cat({body, put_rule(700, 9)}); // a column through the whole window and beyond
}

// Rules scattered over the window, each page elsewhere: what one page drew
// is background on the next.
bytes scattered_rules_page(int seed) {
    bytes body;
    for (int i = 0; i < 9; ++i) {
        int down = 7 + (seed * 53 + i * 47) % 400, right = (seed * 31 + i * 67) % 520;
        body = cat({body, op(141), op_n(158, down, 2), op_n(144, right, 2),
                    put_rule(2 + (seed + i * 5) % 37, 1 + (seed * 3 + i * 11) % 90), op(142)});
    }
    return body;
}

class WindowTarget : public testing::Test {
protected:
    static void SetUpTestSuite() {
        const char *shared = std::getenv("PEMU_SHARED");
        std::string base = shared ? shared : PEMU_SHARED_DEFAULT;
        if (std::getenv("TEXMFCNF") == nullptr) {
            setenv("TEXMFCNF", (base + "/texmf/web2c").c_str(), 1);
            setenv("TEXMF", (base + "/texmf").c_str(), 1);
        }
        offscreen_init("pemu");
        server = std::make_unique<private_xvfb>();
        if (!server->name().empty())
            open_bare_window(server->name().c_str(), win_w, win_h);
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        if (G_display == nullptr)
            GTEST_SKIP() << "no Xvfb";
        resource.prescan = True;
        resource.use_grey = True;
        resource.thorough = False;
        resource.xoffset_int = resource.yoffset_int = 60;
        page_win.width = win_w;
        page_win.height = win_h;
        globals.ev.flags = EV_IDLE;
        window_target().image().allow_shm();
    }
    void TearDown() override {
        set_page_target(nullptr);
        page_win.width = win_w;
        page_win.height = win_h;
    }

    void open_rules_page() {
        dvi_file dvi;
        dvi.pages = {rules_page()};
        file_ = std::make_unique<temp_file>(dvi.build());
        ASSERT_TRUE(offscreen_open(file_->path.c_str()));
    }

    // Page p drawn into memory and into the window (all of it redrawn), as
    // pixel rows.
    void compare_page(int p, int s, const colours &c, const char *what) {
        page_image want = memory_page(p, s, win_w, win_h, c);
        ASSERT_EQ(want.width, win_w) << what;
        ASSERT_EQ(want.height, win_h) << what;
        use_window_colours(c);
        draw_window_page(p, s);
        std::vector<uint32_t> got = window_pixels(win_w, win_h);
        EXPECT_TRUE(got == want.pixels) << what << ": " << first_differences(got, want.pixels, win_w);
    }

    std::unique_ptr<temp_file> file_;
};

struct mode_case {
    const char *what;
    bool grey, thorough;
    colours c;
};

const mode_case modes[] = {
    {"greyscale, black on white", true, false, {}},
    {"1-bit, black on white", false, false, {}},
    {"greyscale, red on blue (OR and AND-NOT)", true, true, {{65535, 0, 0}, {0, 0, 65535}}},
    {"1-bit, white on black", false, false, {{65535, 65535, 65535}, {0, 0, 0}}},
    {"1-bit, red on blue (OR and AND-NOT)", false, true, {{65535, 0, 0}, {0, 0, 65535}}},
};

TEST_F(WindowTarget, SharedPagesEqualTheMemoryDrawingInEveryModeWithAndWithoutSharedMemory) {
    const char *shared = std::getenv("PEMU_SHARED");
    std::string path = std::string(shared ? shared : PEMU_SHARED_DEFAULT) + "/dvi/tutorial.dvi";
    if (access(path.c_str(), R_OK) != 0) {
        if (std::getenv("CI") != nullptr)
            FAIL() << "the shared documents are missing: " << path;
        GTEST_SKIP() << "no shared documents";
    }
    resource.xoffset_int = resource.yoffset_int = 600;
    ASSERT_TRUE(offscreen_open(path.c_str()));
    for (bool shm : {true, false}) {
        if (!shm)
            window_target().image().forbid_shm();
        for (const mode_case &m : modes) {
            resource.use_grey = m.grey;
            resource.thorough = m.thorough;
            std::string what = std::string(m.what) + (shm ? ", shared memory" : ", image requests");
            compare_page(0, 8, m.c, what.c_str());
            compare_page(2, 5, m.c, what.c_str());
        }
        EXPECT_EQ(window_target().image().uses_shm(), shm);
    }
}

// Each pass starts from the background however little the page before
// drew, whichever segment it composes in, across colour changes and a
// window that shows less of the page for a while.
TEST_F(WindowTarget, PagesOneAfterAnotherShowNothingOfThePagesBefore) {
    dvi_file dvi;
    dvi.pages = {rules_page(), scattered_rules_page(1), bytes{}, scattered_rules_page(2), scattered_rules_page(3)};
    file_ = std::make_unique<temp_file>(dvi.build());
    ASSERT_TRUE(offscreen_open(file_->path.c_str()));
    const colours white_on_black = {{65535, 65535, 65535}, {0, 0, 0}};
    struct step {
        int page, s;
        colours c;
        int visible_w = win_w;
    } steps[] = {{0, 1, {}}, {1, 1, {}},  {2, 1, {}}, {3, 1, {}},      {0, 8, {}},         {1, 8, {}},
                 {2, 1, {}}, {3, 1, {}},  {0, 1, {}}, {4, 1, white_on_black}, {2, 1, {}}, {0, 1, {}},
                 {1, 1, {}, 301}, {3, 1, {}}, {2, 1, {}}, {4, 1, {}}};
    for (bool shm : {true, false}) {
        if (!shm)
            window_target().image().forbid_shm();
        int n = 0;
        for (const step &st : steps) {
            page_win.width = st.visible_w;
            std::string what = "step " + std::to_string(n++) + ", page " + std::to_string(st.page) + " at " +
                               std::to_string(st.s) +
                               (shm ? ", shared memory" : ", image requests");
            compare_page(st.page, st.s, st.c, what.c_str());
            page_win.width = win_w;
        }
    }
}

// A page turn puts only the rows where either page drew (the window shows
// the pass before), and the frame where it moved; whatever else drew into
// the window and said so is gone with the next pass all the same.
TEST_F(WindowTarget, APassPutsWhatChangedAndLeavesNothingOfWhatElseDrew) {
    dvi_file dvi;
    dvi.pages = {scattered_rules_page(1), bytes{}, scattered_rules_page(2), scattered_rules_page(3)};
    file_ = std::make_unique<temp_file>(dvi.build());
    ASSERT_TRUE(offscreen_open(file_->path.c_str()));
    use_window_colours({});
    GC junk = XCreateGC(G_display, page_win.win, 0, nullptr);
    XSetForeground(G_display, junk, 0x00ff00);
    enum intrusion { none, box, clear, everywhere, handed_over };
    auto intrude = [&](intrusion how) {
        switch (how) {
        case none: break;
        case box:
            XFillRectangle(G_display, page_win.win, junk, 200, 150, 90, 70);
            window_drawn_over(page_win.win, 200, 150, 90, 70);
            break;
        case clear: // to another background than the page's, to the window's edges
            XSetWindowBackground(G_display, page_win.win, 0xff0000);
            XClearArea(G_display, page_win.win, 350, 300, 0, 0, False);
            XSetWindowBackground(G_display, page_win.win, resource.back_Pixel);
            window_drawn_over(page_win.win, 350, 300, 0, 0);
            break;
        case everywhere:
            XFillRectangle(G_display, page_win.win, junk, 0, 0, win_w, win_h);
            window_drawn_over(page_win.win);
            break;
        case handed_over:
            hand_over_page_window();
            XFillRectangle(G_display, page_win.win, junk, 5, 390, 500, 30);
            break;
        }
    };
    struct step {
        int page, s;
        intrusion before;
    } steps[] = {{0, 16, none}, {1, 16, none},       {2, 16, box},        {3, 12, none}, {1, 12, clear},
                 {0, 16, none}, {2, 16, everywhere}, {3, 16, none},       {1, 16, handed_over},
                 {2, 12, none}, {1, 16, none},       {0, 16, box},        {1, 16, none}};
    const window_image_stats &stats = window_target().image().stats();
    long changes_before = stats.changes_only;
    long long shared_before = stats.shm_bytes;
    long sends_before = stats.sends;
    int n = 0;
    for (const step &st : steps) {
        intrude(st.before);
        std::string what = "step " + std::to_string(n++) + ", page " + std::to_string(st.page) + " at " +
                           std::to_string(st.s);
        // The page smaller than the window: the background beyond it.
        page_image page = memory_page(st.page, st.s, win_w, win_h, {});
        std::vector<uint32_t> want(static_cast<size_t>(win_w) * win_h, static_cast<uint32_t>(resource.back_Pixel));
        for (int y = 0; y < std::min(page.height, win_h); ++y)
            std::copy_n(page.pixels.begin() + static_cast<long>(y) * page.width, std::min(page.width, win_w),
                        want.begin() + static_cast<long>(y) * win_w);
        draw_window_page(st.page, st.s);
        std::vector<uint32_t> got = window_pixels(win_w, win_h);
        EXPECT_TRUE(got == want) << what << ": " << first_differences(got, want, win_w);
    }
    XFreeGC(G_display, junk);
    ASSERT_TRUE(window_target().image().uses_shm());
    // Most turns put only what changed, a fraction of the window.
    EXPECT_GE(stats.changes_only - changes_before, 6);
    long long whole = 4LL * win_w * win_h * (stats.sends - sends_before);
    EXPECT_LT(stats.shm_bytes - shared_before, whole * 3 / 4);
}

TEST_F(WindowTarget, ObjectsBeyondTheVisiblePartReachTheWindowToo) {
    open_rules_page();
    for (bool shm : {true, false}) {
        if (!shm)
            window_target().image().forbid_shm();
        compare_page(0, 1, {}, "all of the window visible");
        // The window shows only its top left part: the rest is drawn straight.
        page_win.width = 301;
        page_win.height = 203;
        compare_page(0, 1, {}, "only part of it visible");
        page_win.width = win_w;
        page_win.height = win_h;
    }
}

TEST_F(WindowTarget, ASmallRedrawRegionChangesExactlyThatRegion) {
    open_rules_page();
    page_image want = memory_page(0, 1, win_w, win_h, {});
    use_window_colours({});
    // Something else on the window, which the redraw must leave alone.
    XSetForeground(G_display, globals.gc.copy, 0x00ff00);
    XFillRectangle(G_display, page_win.win, globals.gc.copy, 0, 0, win_w, win_h);
    // As the server clears an exposed area.
    const redraw_box small = {37, 141, 50, 117};
    XClearArea(G_display, page_win.win, small.min_x, small.min_y, small.max_x - small.min_x,
               small.max_y - small.min_y, False);
    draw_window_page(0, 1, false, small);
    std::vector<uint32_t> got = window_pixels(win_w, win_h);
    long wrong_inside = 0, wrong_outside = 0;
    for (int y = 0; y < win_h; ++y)
        for (int x = 0; x < win_w; ++x) {
            size_t i = static_cast<size_t>(y) * win_w + static_cast<size_t>(x);
            bool inside = x >= small.min_x && x < small.max_x && y >= small.min_y && y < small.max_y;
            if (inside)
                wrong_inside += got[i] != want.pixels[i];
            else
                wrong_outside += got[i] != 0x00ff00;
        }
    EXPECT_EQ(wrong_inside, 0);
    EXPECT_EQ(wrong_outside, 0);
}

TEST_F(WindowTarget, AnInterruptedPassShowsWhatItDrewAndTheRedrawCompletesIt) {
    open_rules_page();
    page_image complete = memory_page(0, 1, win_w, win_h, {});
    page_image partial = complete;
    partial.reset(win_w, win_h);
    {
        image_target memory(partial);
        interrupting_target stopping(memory, 60);
        set_page_target(&stopping);
        current_win = win_rec{};
        current_win.shrinkfactor = 1;
        globals.redraw_region = {0, win_w, 0, win_h};
        draw_page();
        set_page_target(nullptr);
    }
    ASSERT_NE(partial.pixels, complete.pixels);

    use_window_colours({});
    clear_expose_region(page_win);
    interrupting_target stopping(window_target(), 60);
    set_page_target(&stopping);
    draw_window_page(0, 1);
    set_page_target(nullptr);
    std::vector<uint32_t> got = window_pixels(win_w, win_h);
    EXPECT_TRUE(got == partial.pixels) << first_differences(got, partial.pixels, win_w);
    // The whole area is queued again, and drawing it completes the page.
    EXPECT_EQ(page_win.min_x, 0);
    EXPECT_EQ(page_win.max_x, win_w);
    EXPECT_EQ(page_win.max_y, win_h);
    clear_expose_region(page_win);
    draw_window_page(0, 1, false);
    got = window_pixels(win_w, win_h);
    EXPECT_TRUE(got == complete.pixels) << first_differences(got, complete.pixels, win_w);
}

TEST_F(WindowTarget, AWriterHandedTheWindowMidPassKeepsWhatItDrew) {
    open_rules_page();
    use_window_colours({});
    draw_window_page(0, 1); // contexts for black on white
    const uint32_t fg = static_cast<uint32_t>(glyph_gcs.rule.foreground), other = 0x00ff00;
    ASSERT_EQ(glyph_gcs.rule.function, GXcopy);

    // In memory: the page's background, a rule, the writer's square, a rule
    // across both.
    page_image want;
    want.background = static_cast<uint32_t>(resource.back_Pixel);
    want.reset(win_w, win_h);
    auto fill = [&](int x, int y, int w, int h, uint32_t v) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                want.pixels[static_cast<size_t>(j) * win_w + static_cast<size_t>(i)] = v;
    };
    fill(10, 10, 50, 50, fg);
    fill(30, 30, 60, 60, other);
    fill(20, 70, 100, 5, fg);

    XClearWindow(G_display, page_win.win);
    current_win = page_win;
    draw_target &t = page_target();
    t.begin_pass({0, win_w, 0, win_h});
    t.fill_rule(10, 10, 50, 50);
    hand_over_page_window();
    XSetForeground(G_display, globals.gc.copy, other);
    XFillRectangle(G_display, page_win.win, globals.gc.copy, 30, 30, 60, 60);
    t.fill_rule(20, 70, 100, 5);
    t.flush();
    std::vector<uint32_t> got = window_pixels(win_w, win_h);
    EXPECT_TRUE(got == want.pixels) << first_differences(got, want.pixels, win_w);
}

// Lines and points in the rule colour: memory has the pixels the server
// draws for lines of width 0, in every direction, clipped or reaching far
// beyond the window, straight and through a composed pass.
TEST_F(WindowTarget, LinesAndPointsInMemoryAreThoseTheServerDraws) {
    open_rules_page();
    use_window_colours({});
    draw_window_page(0, 1); // contexts for black on white
    std::vector<std::array<int, 4>> lines;
    unsigned seed = 7;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
    };
    for (int i = 0; i < 150; ++i)
        lines.push_back({next(win_w), next(win_h), next(win_w), next(win_h)});
    for (int i = 0; i < 60; ++i) // short ones: every octant and the ties
        lines.push_back({300 + next(15) - 7, 200 + next(15) - 7, 300 + next(15) - 7, 200 + next(15) - 7});
    for (int i = 0; i < 20; ++i)
        lines.push_back({next(win_w), next(win_h), next(65535) - 32768, next(65535) - 32768});
    auto draw_all = [&](draw_target &t) {
        for (const auto &l : lines)
            t.draw_rule_line(l[0], l[1], l[2], l[3]);
        for (int i = 0; i < 40; ++i)
            t.draw_rule_point(i * 13 % win_w, i * 29 % win_h);
    };
    const redraw_box clip = {40, 520, 30, 400};
    for (bool clipped : {false, true}) {
        page_image want;
        want.background = static_cast<uint32_t>(resource.back_Pixel);
        want.reset(win_w, win_h);
        image_target memory(want);
        if (clipped)
            memory.set_clip(clip);
        draw_all(memory);

        for (bool composed : {false, true}) {
            SCOPED_TRACE(std::string(clipped ? "clipped" : "whole") + (composed ? ", composed" : ", straight"));
            XClearWindow(G_display, page_win.win);
            current_win = page_win;
            x_target straight;
            draw_target &t = composed ? static_cast<draw_target &>(window_target()) : straight;
            page_win.width = composed ? 301 : win_w; // a composed pass over part of the window
            current_win = page_win;
            t.begin_pass({0, win_w, 0, win_h});
            if (clipped)
                t.set_clip(clip);
            draw_all(t);
            t.flush();
            t.clear_clip();
            page_win.width = win_w;
            XSync(G_display, False);
            std::vector<uint32_t> got = window_pixels(win_w, win_h);
            EXPECT_TRUE(got == want.pixels) << first_differences(got, want.pixels, win_w);
        }
    }
}

TEST_F(WindowTarget, TheSharedSegmentIsMarkedForRemovalOnceAttached) {
    open_rules_page();
    use_window_colours({});
    draw_window_page(0, 1);
    window_image &img = window_target().image();
    if (!img.uses_shm())
        GTEST_SKIP() << "the server offers no shared memory here";
    struct shmid_ds ds = {};
    ASSERT_EQ(shmctl(img.shm_id(), IPC_STAT, &ds), 0);
    EXPECT_TRUE(ds.shm_perm.mode & SHM_DEST);
    EXPECT_EQ(ds.shm_nattch, 2u) << "this process and the server";
}

// Whatever was drawn where the record says, restoring leaves only the
// background: boxes at the edges, wider than a cell or a band, thin sides
// beyond the few kept exactly, on canvases whose rows take more than 64 cells.
TEST(DrawnCells, RestoringLeavesNothingButTheBackground) {
    struct box {
        int x0, y0, x1, y1;
        bool thin;
    };
    const uint32_t bg = 0xffffff, ink = 0x123456;
    for (int width : {600, 2048, 4001}) {
        const int height = 203;
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, bg);
        pixel_canvas c;
        c.pixels = pixels.data();
        c.width = width;
        c.height = height;
        c.stride = static_cast<size_t>(width);
        drawn_cells record;
        record.restore(c, bg); // unknown: fills, and knows from here on
        std::vector<box> boxes = {{0, 0, 1, 1, false},          {width - 1, height - 1, width, height, false},
                                  {31, 3, 33, 5, false},        {63, 0, 130, height, false},
                                  {0, 101, width, 102, false},  {5, 7, 6, 190, true},
                                  {width - 2, 0, width - 1, height, true}};
        for (int i = 0; i < 10; ++i) // more thin sides than are kept exactly
            boxes.push_back({200 + 17 * i, i, 201 + 17 * i, height - i, true});
        for (int round = 0; round < 2; ++round) {
            for (const box &b : boxes) {
                for (int y = b.y0; y < b.y1; ++y)
                    std::fill(c.row(y) + b.x0, c.row(y) + b.x1, ink);
                if (b.thin)
                    record.mark_thin(b.x0, b.y0, b.x1, b.y1);
                else
                    record.mark(b.x0, b.y0, b.x1, b.y1);
            }
            record.restore(c, bg);
            long left = std::count_if(pixels.begin(), pixels.end(), [&](uint32_t p) { return p != bg; });
            EXPECT_EQ(left, 0) << "width " << width << ", round " << round;
        }
    }
}

TEST(ImageRequests, EachCarriesAtMostWhatTheServerTakes) {
    struct {
        size_t max_bytes, bytes_per_line;
        int rows;
    } cases[] = {
        {4194268, 2400, 1747}, // 4 MB requests, 600 pixels of 32 bits
        {262112, 2400, 109},
        {1000, 2400, 1}, // a row wider than a request: pieces of rows
        {4194268, 0, 1},
        {1ul << 40, 4, 32767}, // coordinates are 16 bits
    };
    for (const auto &c : cases) {
        int rows = rows_per_request(c.max_bytes, c.bytes_per_line);
        EXPECT_EQ(rows, c.rows) << c.max_bytes << " / " << c.bytes_per_line;
        if (c.bytes_per_line > 0 && c.bytes_per_line <= c.max_bytes) {
            EXPECT_LE(static_cast<size_t>(rows) * c.bytes_per_line, c.max_bytes);
        }
    }
}

} // namespace
