// The Type 1 renderer on real outlines of the shared font tree: which files
// it takes, how codes find their glyphs, sizes, transformations and the
// raster layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dvi/t1-layer.h"
#include "tests/dvi/test-env.h"

namespace {

// Each test works on the Times font that the fixture loads. SetUp finds the file through
// shared_file, start opens the library and stores a font id, and render turns one code of an id
// into a raster that no longer depends on library memory. Tests of encodings, extension and slant
// change ids made by T1_CopyFont and compare their rasters with those of the plain id. The library
// keeps global state, so start closes it before opening it anew, and TearDown closes it after each
// test.
std::string shared_file(const char *rel) {
    const char *shared = std::getenv("PEMU_SHARED");
    return std::string(shared ? shared : PEMU_SHARED_DEFAULT) + "/texmf/" + rel;
}

// One rendered glyph, copied out of the renderer.
struct raster {
    METRICSINFO m;
    int w = 0, h = 0;
    size_t row_bytes = 0;
    std::vector<uint8_t> bits;
    bool empty = true;

    // The caller keeps x below row_bytes * 8 and y below h. With 32-bit padding the row is read as
    // whole native words, so the byte order of the machine does not matter: x = 37 is bit 5 of the
    // second word. With 8-bit padding the same x is bit 5 of byte 4. The memcpy avoids reading a
    // word through a byte pointer.
    bool ink(int x, int y, int pad) const {
        if (pad == 32) {
            uint32_t unit;
            std::memcpy(&unit, bits.data() + y * row_bytes + (x / 32) * 4, 4);
            return (unit >> (x % 32)) & 1;
        }
        return (bits[y * row_bytes + x / 8] >> (x % 8)) & 1;
    }
};

raster render(int id, unsigned char code, float size, int pad = 32) {
    GLYPH *g = T1_SetChar(id, code, size, nullptr);
    EXPECT_NE(g, nullptr) << T1_StrError(T1_errno);
    raster r;
    // EXPECT_NE records the failure but does not stop, so this return keeps the null pointer from
    // being read below.
    if (g == nullptr)
        return r;
    r.m = g->metrics;
    r.w = r.m.rightSideBearing - r.m.leftSideBearing;
    r.h = r.m.ascent - r.m.descent;
    // A glyph without bits is a valid result, as for a space; a failed call gives no glyph at all.
    r.empty = g->bits == nullptr;
    // Rounds the width up to whole padding units, then converts to bytes: 33 pixels take 8 bytes
    // at pad 32 and 5 bytes at pad 8.
    r.row_bytes = (static_cast<size_t>(r.w) + pad - 1) / pad * (pad / 8);
    if (!r.empty)
        r.bits.assign(g->bits, g->bits + r.row_bytes * r.h);
    return r;
}

class T1Layer : public testing::Test {
protected:
    void SetUp() override {
        times_ = shared_file("fonts/type1/urw/times/utmr8a.pfb");
        if (!std::ifstream(times_)) {
            // On CI a missing font tree is an error; elsewhere it only skips the test.
            if (std::getenv("CI") && std::string(std::getenv("CI")) == "true")
                FAIL() << "the shared font tree is missing";
            GTEST_SKIP() << "the shared font tree is missing: " << times_;
        }
        start(32);
    }
    void TearDown() override { T1_CloseLib(); }

    void start(int pad) {
        // The padding can be set only while the library is closed, so closing comes first. This
        // also lets a test call start again with another pad, which replaces id_.
        T1_CloseLib();
        ASSERT_EQ(T1_SetBitmapPad(pad), 0);
        ASSERT_NE(T1_InitLib(IGNORE_FONTDATABASE | IGNORE_CONFIGFILE | T1_NO_AFM), nullptr);
        ASSERT_EQ(T1_SetDeviceResolutions(600, 600), 0);
        id_ = T1_AddFont(times_.c_str());
        ASSERT_GE(id_, 0);
        ASSERT_EQ(T1_LoadFont(id_), 0) << T1_StrError(T1_errno);
    }

    std::string times_;
    int id_ = -1;
};

TEST_F(T1Layer, TakesOnlyTypeOneFiles) {
    std::string dir = dvitest::scratch_dir().string();
    std::string cut = dir + "/cut.pfb", other = dir + "/other.pfb";
    {
        std::ifstream in(times_, std::ios::binary);
        std::vector<char> head(3000);
        in.read(head.data(), head.size());
        // The unnamed stream is destroyed at the end of the statement, so the file is complete on
        // disk before T1_LoadFont reads it.
        std::ofstream(cut, std::ios::binary).write(head.data(), head.size());
        std::ofstream(other, std::ios::binary) << "not a font at all\n";
    }
    const std::string tfm = shared_file("fonts/tfm/public/cm/cmr10.tfm");
    for (const std::string &path : {cut, other, tfm, dir + "/missing.pfb"}) {
        SCOPED_TRACE(path);
        int id = T1_AddFont(path.c_str());
        // Adding succeeds even for the missing path; the file is judged when it is loaded.
        ASSERT_GE(id, 0);
        EXPECT_EQ(T1_LoadFont(id), -1);
        EXPECT_NE(T1_errno, 0);
        EXPECT_EQ(T1_SetChar(id, 'A', 10, nullptr), nullptr); // never loaded
        EXPECT_EQ(T1_CopyFont(id), -1);
    }
    EXPECT_EQ(T1_SetChar(9999, 'A', 10, nullptr), nullptr);
    EXPECT_EQ(T1_errno, T1ERR_INVALID_FONTID);
    EXPECT_EQ(T1_SetBitmapPad(8), -1); // only before the start
    EXPECT_EQ(T1_errno, T1ERR_OP_NOT_PERMITTED);
}

TEST_F(T1Layer, CodesFindGlyphsThroughTheFontsOwnEncodingOrTheInstancesOne) {
    EXPECT_STREQ(T1_GetCharName(id_, 'A'), "A");
    EXPECT_STREQ(T1_GetCharName(id_, 0xe1), "AE"); // StandardEncoding, not Latin-1
    EXPECT_STREQ(T1_GetCharName(id_, 1), ".notdef");
    EXPECT_TRUE(render(id_, 1, 10).empty);
    EXPECT_TRUE(render(id_, ' ', 10).empty); // an empty outline draws nothing

    T1_Encoding enc;
    // With every other code at .notdef, a glyph drawn through this encoding can come only from the
    // two entries set below, and the second names a glyph that the font lacks.
    enc.names.fill(".notdef");
    enc.names[65] = "B";
    enc.names[66] = "nosuchglyph";
    int copy = T1_CopyFont(id_);
    ASSERT_GE(copy, 0);
    ASSERT_EQ(T1_ReencodeFont(copy, &enc), 0);
    EXPECT_STREQ(T1_GetCharName(copy, 65), "B");
    EXPECT_STREQ(T1_GetCharName(id_, 65), "A"); // the original keeps its own
    raster b = render(id_, 'B', 10), reencoded = render(copy, 65, 10);
    ASSERT_FALSE(b.empty);
    EXPECT_EQ(reencoded.bits, b.bits);
    EXPECT_EQ(reencoded.m.ascent, b.m.ascent);
    EXPECT_TRUE(render(copy, 66, 10).empty);
}

TEST_F(T1Layer, SizesInBigPointsWithTheirFraction) {
    // 10 bp at 600 dpi is 83.3 pixels to the em; the capital H of Times
    // stands 0.662 em high.
    raster h10 = render(id_, 'H', 10), h15 = render(id_, 'H', 15.5f);
    // That is about 55.2 rows; the tolerance leaves room for rounding to whole pixels at both
    // edges.
    EXPECT_NEAR(h10.h, 0.662 * 10 * 600 / 72, 1.5);
    EXPECT_NEAR(h10.m.descent, 0, 1);
    // A size cut to 15 would give about 83 rows instead of about 85, outside the tolerance, so
    // this shows that the fraction counts.
    EXPECT_NEAR(h15.h, h10.h * 1.55, 1.5);
    EXPECT_NEAR(h15.w, h10.w * 1.55, 1.5);
    EXPECT_EQ(T1_SetChar(id_, 'H', 0, nullptr), nullptr);
    EXPECT_EQ(T1_SetChar(id_, 'H', -3, nullptr), nullptr);
}

TEST_F(T1Layer, ExtendAndSlantTransformTheInstance) {
    // Separate copies keep the two transformations from combining and leave id_ as the measure for
    // both.
    int wide = T1_CopyFont(id_), slanted = T1_CopyFont(id_);
    ASSERT_EQ(T1_ExtendFont(wide, 1.2), 0);
    ASSERT_EQ(T1_SlantFont(slanted, 0.167), 0);
    raster h = render(id_, 'H', 20), hw = render(wide, 'H', 20), hs = render(slanted, 'H', 20);
    EXPECT_NEAR(hw.w, h.w * 1.2, 1.5);
    // Extension acts only across the page, so the height must match exactly, without a tolerance.
    EXPECT_EQ(hw.h, h.h);
    // Slanting moves the top right by 0.167 of the height.
    EXPECT_NEAR(hs.w, h.w + 0.167 * h.h, 2);
    EXPECT_NEAR(hs.h, h.h, 1);
    // The quotient is infinity, which must be refused as a factor.
    EXPECT_EQ(T1_ExtendFont(wide, 1.0 / 0.0), -1);
}

TEST_F(T1Layer, RowsArePaddedAndTheLowestBitIsLeftmost) {
    for (int pad : {32, 8}) {
        SCOPED_TRACE(pad);
        start(pad);
        raster l = render(id_, 'l', 20, pad);
        ASSERT_FALSE(l.empty);
        EXPECT_EQ(l.row_bytes % (pad / 8), 0u);
        // The raster is tight around the ink: its edges hold ink.
        bool left = false, right = false, top = false, bottom = false;
        // Ink in one pixel of an edge is enough, so each flag gathers over the whole edge.
        for (int y = 0; y < l.h; ++y) {
            left |= l.ink(0, y, pad);
            right |= l.ink(l.w - 1, y, pad);
        }
        for (int x = 0; x < l.w; ++x) {
            top |= l.ink(x, 0, pad);
            bottom |= l.ink(x, l.h - 1, pad);
        }
        EXPECT_TRUE(left && right && top && bottom);
        // Nothing beyond the width.
        for (int y = 0; y < l.h; ++y)
            for (int x = l.w; x < static_cast<int>(l.row_bytes * 8); ++x)
                ASSERT_FALSE(l.ink(x, y, pad)) << x << "," << y;
    }
}

} // namespace
