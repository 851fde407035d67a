// PostScript specials against a recording set of PostScript procedures:
// the texts they send, the figure boxes they compute, the figure cache and
// decompressed figures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/children.h"
#include "base/globals.h"
#include "base/resources.h"
#include "dvi/draw-state.h"
#include "dvi/dvi-init.h"
#include "dvi/image-target.h"
#include "dvi/page-index.h"
#include "dvi/ps-procs.h"
#include "services/figure-box.h"
#include "services/figure-files.h"
#include "services/ps-special.h"
#include "services/psfile-args.h"
#include "tests/base/child-run.h"

namespace {

// Runs the PostScript special code with a table of procedures that append each call as text to one
// shared list, so a test can compare what was sent, and in which order, with literal strings. The
// fixture installs the table, resets the global drawing state and makes a scratch directory for
// figures and headers. Tests then call the special handlers, the figure cache or the box drawing
// directly. Since list, cache and globals outlive a test, each test relies on the fixture's reset,
// and those that loop clear what they compare.
std::vector<std::string> calls;
// Copy of bbox taken inside the begin call, because epsf_special leaves bbox invalid by the time
// it returns.
figure_box box_at_begin;

void rec_begin(int x, int y, const char *t) {
    box_at_begin = bbox;
    calls.push_back("begin " + std::to_string(x) + "," + std::to_string(y) + " " + t);
}
void rec_raw(const char *t) { calls.push_back(std::string("raw ") + t); }
void rec_end(const char *t) { calls.push_back(std::string("end ") + t); }
// The procedure owns the open file it is given, so it reads to the end and closes it. Recording
// the content as well as the path lets a test tell a decompressed copy from the file named in the
// special.
void rec_file(const char *path, FILE *fp) {
    std::string content;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0)
        content.append(buf, n);
    std::fclose(fp);
    calls.push_back(std::string("file ") + path + " " + content);
}
void rec_header() { calls.push_back("header"); }

// The slots are filled by position, so this order must follow the members of ps_procs. Slots the
// tests don't look at get the null procedures.
const ps_procs recording = {null_toggle_proc, null_proc, null_proc, null_proc,  rec_begin, rec_raw,
                            rec_file,         rec_end,   rec_header, null_proc, null_proc};

// Reaps the children as the event loop would, until none is left.
bool children_done() {
    // Bounded at 2000 rounds of 5 ms, about 10 seconds, so a child that hangs fails the test
    // instead of blocking it.
    for (int i = 0; i < 2000 && child_recs != nullptr; ++i) {
        do_sigchld();
        if (child_recs != nullptr)
            usleep(5000);
    }
    return child_recs == nullptr;
}

class PsSpecials : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        psp = recording;
        // Must be non-zero for the specials to be drawn.
        resource.postscript = 1;
        // Factor behind the pixel sizes expected below: 720 tenths of a point are 72 * 8.3022 =
        // 597.8, hence 598, and 100 tenths give 83.0, hence 83.
        dimconv = 8.302200083022;
        // Both windows start out equal, which makes the current window count as the page window;
        // the magnifier test changes just one of them.
        current_win = win_rec{};
        current_win.shrinkfactor = 1;
        page_win = win_rec{};
        currinf = draw_state{};
        // The horizontal position is kept in 16.16 fixed point and the vertical one in pixels.
        // With a shrink factor of 1 they come out as the "100,400" in the recorded begin calls.
        currinf.pos.dvi_h = 100 << 16;
        currinf.pos.pixel_v = 400;
        globals.warn_specials = false;
        current_page = 0;
        // The cache is global, so figures of an earlier test would otherwise count towards the
        // sizes checked here.
        clear_figure_cache();
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a string literal.
        char tmpl[] = "/tmp/ps-specials-XXXXXX";
        dir = mkdtemp(tmpl);
        // The trailing slash matters: names in specials are looked up relative to this directory,
        // and the warnings show the two joined as they are.
        globals.dvi_file.dirname = dir + "/";
        write("f.eps", "%!PS\n");
    }
    void TearDown() override {
        clear_figure_cache();
        std::system(("rm -rf " + dir).c_str());
    }
    std::string write(const std::string &name, const std::string &data) {
        std::string path = dir + "/" + name;
        // The temporary stream is destroyed at the end of this statement, so the data is on disk
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << data;
        return path;
    }
    // epsf_special takes a writable, NUL-terminated text, so each call gets a private copy and the
    // tests can pass literals.
    void epsf(std::string value) {
        std::vector<char> text(value.begin(), value.end());
        text.push_back('\0');
        epsf_special(text.data());
    }
    void ps(std::string value) {
        std::vector<char> text(value.begin(), value.end());
        text.push_back('\0');
        ps_special(text.data());
    }
    std::string dir;
};

struct epsf_case {
    const char *value;
    const char *text; // between "@beginspecial" and " @setspecial\n"
    // Whether a valid box is expected; width and height are compared only then. Zero, negative,
    // infinite-sized or NaN dimensions give no box, yet their values still go into the text
    // unchanged.
    bool box;
    int width, height;
};

TEST_F(PsSpecials, PsfileBuildsItsTextAndBox) {
    const epsf_case cases[] = {
        {"f.eps llx=0 lly=0 urx=72 ury=36 rwi=720", " 0 @llx 0 @lly 72 @urx 36 @ury 720 @rwi", true, 598, 299},
        // Without rwi or rhi the corners give the width.
        {"f.eps llx=0 lly=0 urx=72 ury=36", " 0 @llx 0 @lly 72 @urx 36 @ury", true, 598, 299},
        {"f.eps rwi=720 rhi=360", " 720 @rwi 360 @rhi", true, 598, 299},
        {"'f.eps' h=100 v = 50 ang=30 c", " 100 @hsize 50 @vsize 30 @angle @clip", false, 0, 0},
        {"f.eps llx=0 lly=0 urx=0 ury=0 rwi=100", " 0 @llx 0 @lly 0 @urx 0 @ury 100 @rwi", false, 0, 0},
        {"f.eps rwi=1e300 rhi=10", " 1e300 @rwi 10 @rhi", false, 0, 0},
        {"f.eps rwi=nan rhi=10", " nan @rwi 10 @rhi", false, 0, 0},
        {"f.eps rwi=-10 rhi=10", " -10 @rwi 10 @rhi", false, 0, 0},
        {"f.eps foo=3 rwi=100 rhi=100", " 100 @rwi 100 @rhi", true, 83, 83},
        {"f.eps hs=1 vs=2 hoff=3 voff=4 hsc=5 vsc=6 an=7 ll=8 lly=9 ur=10 ury=11 rw=12 rh=13 cl",
         " 1 @hsize 2 @vsize 3 @hoffset 4 @voffset 5 @hscale 6 @vscale 7 @angle 8 @llx 9 @lly 10 @urx 11 @ury 12 @rwi "
         "13 @rhi @clip",
         true, 10, 11},
    };
    for (const epsf_case &c : cases) {
        SCOPED_TRACE(c.value);
        calls.clear();
        box_at_begin = figure_box{};
        epsf(c.value);
        // Needed before front() and back(), which are undefined on an empty vector.
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls.front(), std::string("begin 100,400 @beginspecial") + c.text + " @setspecial\n");
        EXPECT_EQ(calls.back(), "end  @endspecial");
        EXPECT_EQ(box_at_begin.valid, c.box);
        if (c.box) {
            EXPECT_EQ(box_at_begin.width, c.width);
            EXPECT_EQ(box_at_begin.height, c.height);
            // An offset equal to the height puts the bottom edge of the box on the current point.
            EXPECT_EQ(box_at_begin.voffset, c.height);
        }
        EXPECT_FALSE(bbox.valid);
    }
}

TEST_F(PsSpecials, UnknownKeysWarnOnlyWhenAsked) {
    for (bool warn : {false, true}) {
        globals.warn_specials = warn;
        testing::internal::CaptureStderr();
        epsf("f.eps zzz=3 rwi=100 rhi=100");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("Ignoring unknown keyword (zzz) in \\special") != std::string::npos, warn) << err;
    }
}

TEST_F(PsSpecials, AMissingFigureWarnsAndIsNotRun) {
    testing::internal::CaptureStderr();
    epsf("nosuch.eps rwi=100 rhi=100");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Could not find graphics file \"nosuch.eps\""), std::string::npos) << err;
    // Other calls may still be recorded; the rule is only that no file is handed over.
    for (const std::string &c : calls)
        EXPECT_NE(c.rfind("file ", 0), 0u) << c;
}

TEST_F(PsSpecials, UnreadableFiguresAndHeadersSayWhy) {
    std::string figure = write("secret.eps", "%!PS\n");
    std::string header = write("secret.pro", "/a 1 def\n");
    chmod(figure.c_str(), 0);
    chmod(header.c_str(), 0);
    // mkdtemp creates the directory with mode 0700. The child may run as another user and must be
    // able to pass through it, so that the refusal comes from the files themselves.
    chmod(dir.c_str(), 0755);
    // The user change can't be undone, so it happens in a child. The child counts its own copy of
    // the call list, which is why the result comes back through its output.
    child_result r = run_in_child([&] {
        globals.program_name = "pemu";
        // Root reads any file: the draw runs as nobody.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            std::_Exit(9);
        draw_file("secret.eps", KIND_FIGURE);
        std::string value = "secret.pro";
        header_special(value.data());
        std::printf("%zu", calls.size());
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "pemu: Warning: Could not read graphics file \"" + figure + "\": Permission denied\n"
                     "pemu: Warning: Could not read graphics file \"" + header + "\": Permission denied\n");
    EXPECT_TRUE(r.out.ends_with("\n1")) << r.out; // the header's begin, no file
}

TEST_F(PsSpecials, FindRotationReadsTheAngleBeforeNegRotate) {
    const struct {
        const char *text;
        bool found;
        int angle;
    } cases[] = {
        {"gsave 30 neg rotate", true, 30},
        {"-45 neg rotate", true, -45},
        {"rotate", true, 0},          // nothing before it to read
        {"x rotate", true, 0},
        {"scale fill", false, 0}, // " scale " needs a blank before it
        {"0 0 1 2 scale fill", true, 0},
        {"fill", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // A value no case expects, so the check also shows that the angle is set to 0 when nothing
        // is found.
        bbox.angle = 99;
        EXPECT_EQ(find_rotation(c.text), c.found);
        EXPECT_EQ(bbox.angle, c.angle);
    }
}

// An open [begin] changes how plain text is sent: " inside" goes out raw, while " plain", after
// [end], gets a begin and end of its own. The sizes are in scaled points, 65536 to the point:
// 327680 is 5 points, or 41.5 pixels, and here the fraction is dropped, giving 41.
TEST_F(PsSpecials, PsFormsReachTheirSlots) {
    ps(":[begin]655360 327680\nfoo");
    EXPECT_TRUE(box_at_begin.valid);
    EXPECT_EQ(box_at_begin.width, 83);
    EXPECT_EQ(box_at_begin.height, 41);
    EXPECT_EQ(box_at_begin.voffset, 0);
    EXPECT_TRUE(in_ps_begin);
    ps(" inside");
    ps(":[end] tail");
    EXPECT_FALSE(in_ps_begin);
    ps(":: raw 30 neg rotate");
    EXPECT_TRUE(ps_rotation_seen);
    EXPECT_EQ(bbox.angle, 30);
    ps(" plain");
    const std::vector<std::string> expected = {"begin 100,400 655360 327680\nfoo", "raw  inside", "end  tail",
                                               "raw : raw 30 neg rotate", "begin 100,400  plain", "end "};
    EXPECT_EQ(calls, expected);
}

TEST_F(PsSpecials, NothingIsSentWhileTheMagnifierIsDrawn) {
    // The fixture left the page window's id at 0, so the two windows now differ.
    current_win.win = 42; // not the page window
    ps(" plain");
    epsf("f.eps rwi=10 rhi=10");
    std::string quote = "\"q";
    quote_special(quote.data());
    EXPECT_TRUE(calls.empty());
}

TEST_F(PsSpecials, HeadersPickTheirKind) {
    std::string a = write("defs.pro", "/a 1 def\n");
    std::string value = "'" + a + "'";
    // The quotes around the path are removed before the file is opened, and the header call comes
    // before the content in both forms.
    header_special(value.data());
    std::string lit = " /b 2 def";
    literal_header_special(lit.data());
    const std::vector<std::string> expected = {"header", "file " + a + " /a 1 def\n", "header", "raw  /b 2 def"};
    EXPECT_EQ(calls, expected);
}

TEST_F(PsSpecials, CompressedFiguresAreRunDecompressed) {
    const std::string figure = "%!PS\n0 0 moveto\n";
    std::string plain = write("fig.eps", figure);
    ASSERT_EQ(std::system(("gzip -c " + plain + " > " + plain + ".gz").c_str()), 0);
    ASSERT_EQ(std::system(("bzip2 -c " + plain + " > " + plain + ".bz2").c_str()), 0);
    // Plain PostScript under a .gz name: the content decides whether a figure is decompressed, not
    // the suffix.
    std::string fake = write("fake.eps.gz", figure);
    for (const std::string &name : {plain + ".gz", plain + ".bz2"}) {
        SCOPED_TRACE(name);
        calls.clear();
        // Cleared so that the new-page flag checked below can only come from this figure's child.
        globals.ev.flags = 0;
        draw_file(name.c_str(), KIND_FIGURE);
        // The page goes on without it, and is drawn again once it is ready.
        EXPECT_TRUE(calls.empty());
        ASSERT_TRUE(children_done());
        EXPECT_TRUE(globals.ev.flags & EV_NEWPAGE);
        draw_file(name.c_str(), KIND_FIGURE);
        ASSERT_EQ(calls.size(), 1u);
        // The path of the decompressed copy isn't known here, so only the end of the record, the
        // content, is compared.
        EXPECT_EQ(calls[0].substr(calls[0].size() - figure.size()), figure);
        EXPECT_EQ(calls[0].find("file " + name), std::string::npos) << "ran the compressed file itself";
    }
    calls.clear();
    draw_file(fake.c_str(), KIND_FIGURE);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "file " + fake + " " + figure);
    // Each decompressed figure was made once and is kept.
    EXPECT_EQ(figure_cache_size(), 2u);
}

// A lookup has two outcomes. On a miss fp is null and fd is an open file for the caller to fill;
// on a hit fp is a stream that reads the kept content from its start. The caller closes whichever
// it got.
TEST_F(PsSpecials, FigureCacheKeepsThreeAndReusesOtherPages) {
    FILE *fp;
    int fd;
    for (const char *name : {"a", "b", "c", "d"}) {
        ASSERT_NE(figure_cache_lookup(name, KIND_FIGURE, &fp, &fd), nullptr);
        EXPECT_EQ(fp, nullptr);
        ASSERT_GE(fd, 0);
        // The leading :: is needed because the fixture's own write() hides the POSIX function.
        ASSERT_EQ(::write(fd, name, 1), 1);
        close(fd);
    }
    EXPECT_EQ(figure_cache_size(), 4u); // all of the current page
    figure_rec *b = figure_cache_lookup("b", KIND_FIGURE, &fp, &fd);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(std::fgetc(fp), 'b');
    std::fclose(fp);
    std::string a_file;
    // Turning the page makes the four records reusable; while their page was current they were all
    // kept, beyond the usual three.
    current_page = 1;
    figure_rec *e = figure_cache_lookup("e", KIND_FIGURE, &fp, &fd);
    ASSERT_NE(e, nullptr);
    close(fd);
    EXPECT_EQ(figure_cache_size(), 4u); // "a", used longest ago, gave its record
    EXPECT_EQ(e->page, 1);
    figure_rec *again = figure_cache_lookup("a", KIND_FIGURE, &fp, &fd);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(fp, nullptr) << "a was dropped";
    close(fd);
}

// Frames in the highlight colour: straight ones as X draws a rectangle,
// rotated ones through their four corners; a row already kept is not kept
// again.
TEST_F(PsSpecials, BoxesAreFramedStraightOrRotated) {
    page_image img;
    img.reset(400, 400);
    image_target target(img);
    set_page_target(&target);
    auto frame = [&](int x, int y) { return img.at(x, y) == img.highlight; };
    // The members are valid, width, height, offset and angle. Drawn at (100, 300), the box runs
    // from x 100 to 200 and from y 300 - 50 = 250 to 300. Drawing it also uses it up, so bbox must
    // be set again each time.
    bbox = {true, 100, 50, 50, 0};
    draw_bbox(100, 300);
    EXPECT_TRUE(frame(100, 250) && frame(200, 250) && frame(100, 300) && frame(200, 300));
    EXPECT_FALSE(frame(150, 275));
    EXPECT_FALSE(bbox.valid);

    img.reset(400, 400);
    // At 30 degrees the width contributes (86.6, 50) and the height (25, 43.3), so the far corner
    // is at 100 + 86.6 - 25 = 161.6 and 300 - 50 - 43.3 = 206.7, that is (162, 207).
    bbox = {true, 100, 50, 50, 30};
    draw_bbox(100, 300);
    // (x + w cos, y - w sin), (x + w cos - h sin, y - w sin - h cos), (x - h sin, y - h cos)
    EXPECT_TRUE(frame(100, 300) && frame(187, 250) && frame(162, 207) && frame(75, 257));
    EXPECT_FALSE(frame(200, 250));

    clear_bboxes();
    bbox = {true, 10, 20, 20, 0};
    save_bbox();
    bbox = {true, 10, 20, 20, 0};
    save_bbox();
    ASSERT_EQ(bbox_list.size(), 1u);
    // The row holds the top left corner, taken from the current position: x 100, y 400 - 20 = 380.
    EXPECT_EQ(bbox_list[0], (bbox_row{100, 380, 10, 20, 0}));
    clear_bboxes();
    // The target is a local of this test, so the global pointer to it must not outlive it.
    set_page_target(nullptr);
}

struct scan_box {
    long x1, y1, x2, y2;
};
// The scan pointer is passed through untouched, so it must be the address of a vector of scan_box.
void collect(void *scan, long x1, long y1, long x2, long y2) {
    static_cast<std::vector<scan_box> *>(scan)->push_back({x1, y1, x2, y2});
}

// Corners alone give a box when drawn but none in the scan, which wants rwi or rhi. The position
// is the bottom left, so the first box spans y 500 - 299 = 201 to 500.
TEST_F(PsSpecials, ScansGetFigureBoxes) {
    std::vector<scan_box> boxes;
    prescan_figure_bbox(&boxes, collect, " PSfile=f.eps llx=0 lly=0 urx=72 ury=36 rwi=720 rhi=360", 10, 500);
    prescan_figure_bbox(&boxes, collect, "psfile=f.eps llx=0 lly=0 urx=72 ury=36", 10, 500); // corners only
    prescan_figure_bbox(&boxes, collect, "pemu: ps::[begin]655360 327680\n", 10, 500);
    prescan_figure_bbox(&boxes, collect, "color push red", 10, 500);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].x1, 10);
    EXPECT_EQ(boxes[0].y1, 500 - 299);
    EXPECT_EQ(boxes[0].x2, 10 + 598);
    EXPECT_EQ(boxes[0].y2, 500);
    EXPECT_EQ(boxes[1].x2 - boxes[1].x1, 83);
    EXPECT_EQ(boxes[1].y2 - boxes[1].y1, 41);
}

} // namespace
