// The checks of a DVI file's preamble, postamble and page chain, on small
// files broken in one place each.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/dvi/test-env.h"

namespace dvitest {
namespace {

// The file tests here make a small DVI file in memory, hand it to check and read the outcome from
// this struct. A fault goes in either through with, which changes the specification before the
// file is built, or through patched, which overwrites finished bytes at offsets taken from the
// layout. check then writes the bytes to disk and runs the header step and the page step over
// them. Outcomes are returned by value, so a test can hold several although the next call replaces
// the file.
struct opened {
    bool ok = false;
    dvi_error_code err = DVI_OK;
    dvi_header h;
    std::vector<page_index_entry> index;
};

class header_test : public loader_test {
protected:
    opened check(const bytes &b) {
        opened o;
        std::string p = file("case.dvi", b);
        FILE *fp = std::fopen(p.c_str(), "rb");
        // EXPECT with a plain return stands here because the ASSERT macros return without a value,
        // which a function with a result cannot do. Without that return a null stream would reach
        // the loader and fclose.
        EXPECT_NE(fp, nullptr);
        if (fp == nullptr)
            return o;
        // prepare_pages works on the header that check_dvi_file fills, hence the order. When the
        // first step fails the second is skipped, so err keeps the code of the first failure.
        o.ok = check_dvi_file(fp, o.h, &o.err) && prepare_pages(fp, o.h, o.index, &o.err);
        std::fclose(fp);
        return o;
    }
};

// For faults the specification can express: build runs after the change, so the file is laid out
// with it, be it a trailer of 600 bytes or an empty font list.
bytes with(const std::function<void(dvi_spec &)> &change) {
    dvi_spec s;
    change(s);
    return build(s);
}

// For faults that need an offset: build fills the layout first, and change then overwrites bytes
// in place. Inserting or removing bytes in change would make the later offsets in the layout
// wrong.
bytes patched(const std::function<void(bytes &, const dvi_layout &)> &change) {
    dvi_layout l;
    bytes b = build(dvi_spec{}, &l);
    change(b, l);
    return b;
}

bytes garbage(size_t n, unsigned char fill) { return bytes(n, fill); }

struct error_case {
    const char *what;
    bytes file;
    dvi_error_code expected;
};

TEST_F(header_test, BrokenFilesGiveTheirErrorCodes) {
    // The patched rows count offsets in the DVI format. A postamble has 29 bytes before its first
    // font definition: the opcode, six values of four bytes and two of two. In that definition the
    // opcode, a one-byte font number, 12 bytes of checksum and sizes and the directory length come
    // before the name length, which is set to 250. The back pointer of a page is at 41, after the
    // BOP opcode and ten counts of four bytes.
    const error_case cases[] = {
        {"first byte is no PRE", patched([](bytes &b, const dvi_layout &) { b[0] = 0; }), DVI_NOT_A_DVI},
        {"preamble id is not 2", with([](dvi_spec &s) { s.pre_id = 3; }), DVI_WRONG_VERSION},
        {"trailer id is not 2", with([](dvi_spec &s) { s.post_id = 3; }), DVI_WRONG_VERSION},
        {"three trailing 223s", with([](dvi_spec &s) { s.trailer = 3; }), DVI_CORRUPTED},
        {"no trailer at all", with([](dvi_spec &s) { s.trailer = 0; }), DVI_CORRUPTED},
        {"postamble mag differs", with([](dvi_spec &s) { s.post_mag = 2000; }), DVI_POSTAMBLE_NO_MATCH},
        {"postamble num differs", with([](dvi_spec &s) { s.post_num = 1; }), DVI_POSTAMBLE_NO_MATCH},
        {"postamble den differs", with([](dvi_spec &s) { s.post_den = 1; }), DVI_POSTAMBLE_NO_MATCH},
        {"num 0", with([](dvi_spec &s) { s.num = 0; }), DVI_CORRUPTED},
        {"den 0", with([](dvi_spec &s) { s.den = 0; }), DVI_CORRUPTED},
        {"mag 0", with([](dvi_spec &s) { s.mag = 0; }), DVI_CORRUPTED},
        {"num negative", with([](dvi_spec &s) { s.num = 0x80000000u; }), DVI_CORRUPTED},
        {"a DVI unit larger than a pixel", with([](dvi_spec &s) { s.mag = 0x7fffffff; }), DVI_CORRUPTED},
        {"page extent beyond any pixel coordinate",
         with([](dvi_spec &s) {
             // The unit has to stay below one pixel, or the file would be refused for the reason
             // the row above tests. At 0.9 pixel the width of 2147483647 units comes to about 1.9
             // billion pixels, so the extent itself is what fails.
             s.mag = 7000000; // a DVI unit of about 0.9 pixel
             s.max_width = 0x7fffffff;
         }),
         DVI_CORRUPTED},
        {"no pages", with([](dvi_spec &s) { s.pages_in_postamble = 0; }), DVI_NO_PAGES},
        {"more pages than the chain holds", with([](dvi_spec &s) { s.pages_in_postamble = 5; }), DVI_CORRUPTED},
        {"postamble pointer at no POST",
         patched([](bytes &b, const dvi_layout &l) { patch4(b, l.post_post + 1, static_cast<uint32_t>(l.bops[0])); }),
         DVI_POSTAMBLE_NO_POST},
        {"postamble pointer past the file",
         patched([](bytes &b, const dvi_layout &l) { patch4(b, l.post_post + 1, 0x7fffff00); }), DVI_CORRUPTED},
        {"postamble pointer negative",
         patched([](bytes &b, const dvi_layout &l) { patch4(b, l.post_post + 1, 0xfffffff0u); }), DVI_CORRUPTED},
        {"non-fntdef in postamble",
         patched([](bytes &b, const dvi_layout &l) { b[static_cast<size_t>(l.post + 29)] = 139; }),
         DVI_POSTAMBLE_NON_FNTDEF},
        {"font name runs past the end",
         patched([](bytes &b, const dvi_layout &l) { b[static_cast<size_t>(l.post + 29 + 1 + 1 + 12 + 1)] = 250; }),
         DVI_CORRUPTED},
        {"last page pointer past the file",
         patched([](bytes &b, const dvi_layout &l) { patch4(b, l.post + 1, 0x00ffffff); }), DVI_CORRUPTED},
        {"last page pointer at no BOP",
         patched([](bytes &b, const dvi_layout &l) { patch4(b, l.post + 1, static_cast<uint32_t>(l.bops[2] + 1)); }),
         DVI_PAGE_NO_BOP},
        {"back pointer into the preamble",
         patched([](bytes &b, const dvi_layout &l) { patch4(b, l.bops[2] + 41, 0); }), DVI_PAGE_NO_BOP},
        {"back pointer to its own page",
         patched([](bytes &b, const dvi_layout &l) { patch4(b, l.bops[2] + 41, static_cast<uint32_t>(l.bops[2])); }),
         DVI_CORRUPTED},
        {"back pointer forwards",
         patched([](bytes &b, const dvi_layout &l) { patch4(b, l.bops[1] + 41, static_cast<uint32_t>(l.bops[2])); }),
         DVI_CORRUPTED},
        {"back pointer before the file",
         patched([](bytes &b, const dvi_layout &l) { patch4(b, l.bops[1] + 41, 0xfffffff0u); }), DVI_CORRUPTED},
    };
    // The checks in this loop are EXPECTs, so a mismatch in one row does not keep the later rows
    // from running, and the trace names the row that failed.
    for (const error_case &c : cases) {
        SCOPED_TRACE(c.what);
        opened o = check(c.file);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.err, c.expected) << get_dvi_error(o.err);
    }
}

struct trailer_case {
    const char *what;
    bytes file;
};

TEST_F(header_test, TrailersTeXAndOtherProgramsWrite) {
    // These 200 bytes lie between the real trailer and the end of the file, well within the 512
    // bytes of the row before. A search that stopped at the first 223 it met would take the short
    // run for the trailer and fail.
    bytes short_runs = garbage(200, 'g');
    for (size_t i = 10; i < 13; ++i) // three 223s among the garbage are no trailer
        short_runs[i] = 223;
    const trailer_case cases[] = {
        {"4 bytes 223", with([](dvi_spec &s) { s.trailer = 4; })},
        {"7 bytes 223", with([](dvi_spec &s) { s.trailer = 7; })},
        {"600 bytes 223, more than the search window", with([](dvi_spec &s) { s.trailer = 600; })},
        {"512 bytes of garbage after the trailer", with([](dvi_spec &s) { s.garbage = garbage(512, 0); })},
        {"a short run of 223s in the garbage", with([&](dvi_spec &s) { s.garbage = short_runs; })},
        {"nop between font definitions", with([](dvi_spec &s) { s.nop_in_postamble = true; })},
        {"no fonts", with([](dvi_spec &s) { s.fonts.clear(); })},
    };
    for (const trailer_case &c : cases) {
        SCOPED_TRACE(c.what);
        opened o = check(c.file);
        ASSERT_TRUE(o.ok) << get_dvi_error(o.err);
        // Three is the page count of an unchanged specification, and no row here touches the
        // pages.
        EXPECT_EQ(o.h.total_pages, 3);
    }
}

TEST_F(header_test, GarbageBeyondTheSearchWindowHidesTheTrailer) {
    // One byte more than the 512 that still open in the test above, so the two tests together fix
    // the edge of the search window. The result is the same code as for a file with no trailer at
    // all.
    opened o = check(with([](dvi_spec &s) { s.garbage = garbage(513, 0); }));
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.err, DVI_CORRUPTED);
}

TEST_F(header_test, PageIndexFollowsTheChainWithTeXNumbers) {
    dvi_layout l;
    bytes b = build(
        [] {
            dvi_spec s;
            // A negative number, zero, a repeated number and the largest 32-bit value show that
            // the numbers are passed on as TeX wrote them and need be neither unique nor rising.
            s.counts0 = {-3, 0, 7, 7, 2147483647};
            return s;
        }(),
        &l);
    opened o = check(b);
    ASSERT_TRUE(o.ok) << get_dvi_error(o.err);
    // Five pages give six entries: the index has one more at its end, which the loop below leaves
    // out.
    ASSERT_EQ(o.index.size(), 6u);
    const int32_t numbers[] = {-3, 0, 7, 7, 2147483647};
    for (size_t i = 0; i < 5; ++i) {
        // The back pointers lead from the last page to the first, yet the index is in file order,
        // so entry 0 must hold the offset of the first BOP.
        EXPECT_EQ(o.index[i].offset, l.bops[i]) << i;
        EXPECT_EQ(o.index[i].number, numbers[i]) << i;
    }
    // These are the fonts of the unchanged specification. Number 300 does not fit in one byte, so
    // its definition uses opcode 244, the form with a two-byte number.
    ASSERT_EQ(o.h.fonts.size(), 2u);
    EXPECT_EQ(o.h.fonts[1].number, 300u);
    EXPECT_EQ(o.h.fonts[1].name, "cmbx12");
    EXPECT_EQ(o.h.fonts[1].opcode, 244);
}

TEST_F(header_test, UnitsFollowResolutionAndMagnification) {
    struct unit_case {
        uint32_t mag;
        int dpi;
        // Resolution times magnification over 1000: 600 dpi at mag 2000 gives 1200, and 300 dpi at
        // mag 500 gives 150.
        double pixels_per_inch;
    } cases[] = {{1000, 600, 600}, {2000, 600, 1200}, {500, 300, 150}};
    for (const unit_case &c : cases) {
        // Has to be set before check, because the conversion factors are worked out while the file
        // is read.
        resource.pixels_per_inch = c.dpi;
        opened o = check(with([&](dvi_spec &s) { s.mag = c.mag; }));
        ASSERT_TRUE(o.ok);
        // One inch is 72.27 TeX points of 65536 DVI units each.
        EXPECT_NEAR(72.27 * sp_per_pt * o.h.dimconv / 65536.0, c.pixels_per_inch, 1e-6) << c.mag;
        // tpic_conv is in pixels per thousandth of an inch, so a thousand of them make the same
        // inch as above.
        EXPECT_NEAR(o.h.tpic_conv * 1000.0, c.pixels_per_inch, 1e-9) << c.mag;
    }
}

TEST_F(header_test, DocumentExtentIsNeverSmallerThanThePaper) {
    // A4 is 210 by 297 mm: 210 / 25.4 * 600 is 4960.6 and 297 / 25.4 * 600 is 7015.7, both rounded
    // up.
    const int a4_w = 4961, a4_h = 7016; // at 600 dpi
    opened small = check(with([](dvi_spec &s) {
        s.max_width = 10 * sp_per_pt;
        s.max_height = 10 * sp_per_pt;
    }));
    ASSERT_TRUE(small.ok);
    EXPECT_EQ(small.h.doc_w, a4_w);
    EXPECT_EQ(small.h.doc_h, a4_h);
    // Runs over the extra entry at the end as well, which must carry the same sizes as the real
    // pages.
    for (const page_index_entry &e : small.index) {
        EXPECT_EQ(e.page_w, a4_w);
        EXPECT_EQ(e.page_h, a4_h);
        EXPECT_EQ(e.window_w, a4_w);
        EXPECT_EQ(e.window_h, a4_h);
    }

    // 20 inches wide, 1 inch of offset: 21 inches of pixels.
    opened wide = check(with([](dvi_spec &s) { s.max_width = static_cast<int32_t>(20 * 72.27 * sp_per_pt); }));
    ASSERT_TRUE(wide.ok);
    // 21 * 600 is 12600. The tolerance of one pixel takes up the width cut to whole DVI units and
    // the rounding to pixels.
    EXPECT_NEAR(wide.h.doc_w, 21 * 600, 1);
    EXPECT_EQ(wide.h.doc_h, a4_h);
    // The window grows with the document while the page keeps the paper size, so the two must not
    // be swapped.
    EXPECT_EQ(wide.index.back().window_w, wide.h.doc_w);
    EXPECT_EQ(wide.index.back().page_w, a4_w);

    // Negative maxima (no real extent) fall back to the paper too.
    opened negative = check(with([](dvi_spec &s) { s.max_height = -1000 * sp_per_pt; }));
    ASSERT_TRUE(negative.ok);
    EXPECT_EQ(negative.h.doc_h, a4_h);
}

// Every prefix of a file, and the file with any one byte changed, is either
// read or refused; nothing is read outside the file (the sanitizer build
// watches the reads).
TEST_F(header_test, TruncatedAndDamagedFilesAreNeverReadOutOfBounds) {
    bytes good = build(dvi_spec{});
    // Stops short of the full length, since the complete file is valid and would fail the check
    // below.
    for (size_t n = 1; n < good.size(); ++n) {
        opened o = check(bytes(good.begin(), good.begin() + static_cast<long>(n)));
        EXPECT_FALSE(o.ok) << n; // the trailer is exactly four bytes long
    }
    for (size_t i = 0; i < good.size(); ++i) {
        // 0x7f and 0x80 lie on both sides of the sign bit, which matters in the first byte of a
        // pointer or count; 0xdf is 223, the trailer byte.
        for (unsigned char v : {0x00, 0x7f, 0x80, 0xdf, 0xff}) {
            bytes b = good;
            b[i] = v;
            opened o = check(b);
            // Success is allowed here: writing 0xdf over a trailer byte, for instance, leaves the
            // file as it was. What must hold then is that page count and index agree.
            if (o.ok) {
                EXPECT_GT(o.h.total_pages, 0);
                EXPECT_EQ(o.index.size(), static_cast<size_t>(o.h.total_pages) + 1);
            }
        }
    }
}

TEST_F(header_test, ErrorTextsByCode) {
    // The position in this table is the numeric error code, so a new code needs its text at the
    // matching place and a higher bound in the loop and in the death test below.
    const char *texts[] = {"No Error",
                           "Wrong version of DVI output for this program",
                           "DVI file corrupted",
                           "Not a DVI file",
                           "Postamble doesn't begin with POST",
                           "Postamble doesn't match preamble",
                           "Non-fntdef command found in postamble",
                           "Not all pixel files were found",
                           "Page description doesn't begin with BOP",
                           "File has zero size",
                           "No such file",
                           "Is a directory",
                           "An unknown error occurred",
                           "DVI file has no pages"};
    for (int code = 0; code < 14; ++code)
        EXPECT_STREQ(get_dvi_error(code), texts[code]) << code;
}

TEST(HeaderDeathTest, ErrorCodeOutOfRangeIsAFailedCheck) {
    // Codes 0 to 13 have texts, so 14 and -1 are the nearest values outside on either side.
    EXPECT_DEATH(get_dvi_error(14), "Flag out of range");
    EXPECT_DEATH(get_dvi_error(-1), "Flag out of range");
}

} // namespace
} // namespace dvitest
