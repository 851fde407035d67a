// The in-memory target on pages larger than the caches, which it composes
// a band at a time from the calls it keeps: the pixels are those of drawing
// each call straight into the image, whatever the order, raster functions,
// clips and band boundaries, and rasters that go away mid-pass are drawn
// before they go.
#include <gtest/gtest.h>

#include <X11/X.h>

#include <algorithm>
#include <bit>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dvi/color-change.h"
#include "dvi/image-target.h"
#include "dvi/shrink.h"
#include "glyph-fixture.h"

namespace {

// Wide enough to be composed in bands (some 90 rows each), tall enough for
// a dozen of them.
constexpr int page_w = 3000, page_h = 1000;

// A raster of w × h whose bits follow a pattern of seed, with solid rows
// and runs of every length, so that whole units, bytes and single bits are
// all met.
bitmap pattern(int w, int h, unsigned seed) {
    bitmap bm;
    EXPECT_TRUE(alloc_bitmap(&bm, static_cast<unsigned long>(w), static_cast<unsigned long>(h)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned v = static_cast<unsigned>(x * 7 + y * 13) * (seed | 1) + seed;
            bool set = y % 11 == 0 || (v >> 3) % 5 < 2 || (x + y) % 17 == 0;
            if (set)
                bm.row(y)[x / 32] |= 1u << (x % 32);
        }
    return bm;
}

gc_setting gc(int function, unsigned long fg, unsigned long bg) { return {function, fg, bg}; }

// What a pass draws: calls on the target, with the contexts set between them.
struct scene {
    std::vector<bitmap> rasters;
    grey_image grey;
    scene() {
        rasters.push_back(pattern(300, 400, 1));  // across several bands
        rasters.push_back(pattern(70, 60, 2));    // within one or two
        rasters.push_back(pattern(33, 9, 3));     // a unit and a bit
        rasters.push_back(pattern(1, 1, 4));
        EXPECT_TRUE(alloc_grey_image(&grey, 40, 30, 32, std::endian::native == std::endian::big));
        for (unsigned y = 0; y < 30; ++y)
            for (unsigned x = 0; x < 40; ++x)
                grey.set_pixel(grey.grey_pixels, x, y, 0x101010u * ((x + y) % 16));
    }

    void play(draw_target &t, bool with_grey) {
        glyph_gcs.second = second_gc::none;
        glyph_gcs.fore = gc(GXandInverted, 0xffffff, 0);
        glyph_gcs.rule = gc(GXcopy, 0x00ff00, 0);
        t.draw_border(0, 0, page_w, page_h, border_kind::highlight);
        t.put_bitmap(rasters[0], 100, 50);
        t.put_bitmap(rasters[1], 350, 80);  // over the first: the later one wins
        t.put_bitmap(rasters[2], -10, 120); // off the left edge
        t.put_bitmap(rasters[2], page_w - 20, page_h - 5); // off the bottom right
        t.fill_rule(120, 170, 900, 7);
        glyph_gcs.fore = gc(GXxor, 0xff00ff, 0x000000); // every bit counts, in order
        t.put_bitmap(rasters[1], 380, 100);
        t.put_bitmap(rasters[1], 384, 103);
        glyph_gcs.fore = gc(GXcopy, 0x123456, 0xabcdef);
        t.put_bitmap(rasters[1], 1000, 170);
        glyph_gcs.fore = gc(GXor, 0x0000ff, 0);
        glyph_gcs.second = second_gc::alt1;
        glyph_gcs.fore2 = gc(GXandInverted, 0x00ff00, 0);
        t.put_bitmap(rasters[0], 1010, 300);
        glyph_gcs.second = second_gc::none;
        if (with_grey) {
            glyph_gcs.fore = gc(GXcopy, 0, 0);
            t.put_grey_image(grey, 1100, 350); // put at once, over what came before
        }
        glyph_gcs.fore = gc(GXandInverted, 0xffffff, 0);
        t.set_clip({200, 2400, 250, 600});
        t.put_bitmap(rasters[0], 150, 240); // cut by the clip on three sides
        t.draw_rule_line(0, 0, 2999, 999);  // a long line through every band
        t.draw_rule_point(2300, 590);
        t.clear_clip();
        t.flush();
        for (int i = 0; i < 40; ++i)
            t.put_bitmap(rasters[i % 4], 1500 + (i * 37) % 1200, 400 + (i * 53) % 560);
        t.draw_rule_line(2900, 10, 2100, 980);
        t.fill_rule(0, 999, page_w, 1);
        t.put_bitmap(rasters[3], page_w - 1, page_h - 1);
        t.flush();
    }
};

// The pixels of img that differ from want, as text for the failure message.
std::string differences(const page_image &img, const page_image &want) {
    std::string out;
    int n = 0;
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x)
            if (img.at(x, y) != want.at(x, y) && n++ < 5)
                out += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
    return n == 0 ? "" : std::to_string(n) + " pixels differ: " + out;
}

// The scene drawn straight into an image, through the canvas calls alone.
page_image drawn_straight(scene &sc, bool with_grey, const std::function<void(page_image &)> &before) {
    page_image img;
    img.reset(page_w, page_h);
    before(img);
    canvas_target direct(img.canvas());
    sc.play(direct, with_grey);
    return img;
}

class ImageTarget : public glyphtest::glyph_test {};

TEST_F(ImageTarget, ALargePageComposedInBandsHasThePixelsOfDrawingStraight) {
    scene sc;
    for (bool with_grey : {false, true}) {
        SCOPED_TRACE(with_grey ? "with a greyscale image" : "glyphs and rules alone");
        page_image want = drawn_straight(sc, with_grey, [](page_image &) {});
        page_image img;
        img.resize(page_w, page_h);
        std::fill(img.pixels.begin(), img.pixels.end(), 0x5a5a5au); // what the target must fill over
        {
            image_target target(img, image_target::background::to_fill);
            sc.play(target, with_grey);
        }
        EXPECT_EQ(differences(img, want), "");
        EXPECT_GT(want.ink_count(), 100000);
    }
}

// Black on white, each glyph pixel its raster's bit, whether the page is
// composed in bands or drawn straight, and however the canvas and clip cut
// the glyph: counted pixel by pixel.
TEST_F(ImageTarget, GlyphsSetTheirBitsAndNoOthers) {
    scene sc;
    struct placed {
        int raster, x, y;
    };
    const placed glyphs[] = {{1, 3, 5},    {1, -13, 40}, {2, -31, 90},  {0, 600, -7},   {2, 17, 200},
                             {1, 205, 300}, {2, 238, 301}, {0, 2790, 500}, {2, 2980, 995}, {1, 2975, 20}};
    const redraw_box clip = {5, 2990, 2, 998};
    for (int w : {page_w, 300}) {
        SCOPED_TRACE(w == page_w ? "in bands" : "straight");
        page_image want;
        want.reset(w, page_h);
        for (const placed &g : glyphs) {
            const bitmap &bm = sc.rasters[static_cast<size_t>(g.raster)];
            for (int y = 0; y < bm.h; ++y)
                for (int x = 0; x < bm.w; ++x) {
                    int px = g.x + x, py = g.y + y;
                    if (bm.pixel(static_cast<unsigned>(x), static_cast<unsigned>(y)) && px >= clip.min_x &&
                        px < std::min(clip.max_x, w) && py >= clip.min_y && py < clip.max_y)
                        want.pixels[static_cast<size_t>(py) * static_cast<size_t>(w) + static_cast<size_t>(px)] = 0;
                }
        }
        page_image img;
        img.resize(w, page_h);
        {
            image_target target(img, image_target::background::to_fill);
            glyph_gcs.second = second_gc::none;
            glyph_gcs.fore = gc(GXandInverted, 0xffffff, 0);
            target.set_clip(clip);
            for (const placed &g : glyphs)
                target.put_bitmap(sc.rasters[static_cast<size_t>(g.raster)], g.x, g.y);
            target.clear_clip();
        }
        EXPECT_EQ(differences(img, want), "");
    }
}

TEST_F(ImageTarget, DrawnOverALargePageItKeepsWhatWasThere) {
    scene sc;
    auto earlier = [](page_image &img) {
        for (int y = 0; y < page_h; y += 3)
            std::fill_n(img.pixels.begin() + static_cast<ptrdiff_t>(y) * page_w, page_w, 0x00ffffu);
    };
    page_image want = drawn_straight(sc, true, earlier);
    page_image img;
    img.reset(page_w, page_h);
    earlier(img);
    {
        image_target target(img);
        sc.play(target, true);
    }
    EXPECT_EQ(differences(img, want), "");
}

TEST_F(ImageTarget, NothingDrawnStillFillsTheBackground) {
    page_image img;
    img.background = 0x336699;
    img.resize(page_w, page_h);
    std::fill(img.pixels.begin(), img.pixels.end(), 0u);
    { image_target target(img, image_target::background::to_fill); }
    EXPECT_EQ(std::count(img.pixels.begin(), img.pixels.end(), 0x336699u), static_cast<long>(page_w) * page_h);
}

// A raster the target still keeps is drawn when it is about to go: by the
// target asked directly, and by the shrunk forms of a font being reset.
TEST_F(ImageTarget, RastersAboutToGoAreDrawnFirst) {
    scene sc;
    page_image want;
    want.reset(page_w, page_h);
    {
        canvas_target direct(want.canvas());
        glyph_gcs.second = second_gc::none;
        glyph_gcs.fore = gc(GXandInverted, 0xffffff, 0);
        direct.put_bitmap(sc.rasters[0], 500, 300);
        direct.put_bitmap(sc.rasters[1], 900, 700);
    }
    page_image img;
    img.resize(page_w, page_h);
    image_target target(img, image_target::background::to_fill);
    set_page_target(&target);
    bitmap going = sc.rasters[0];
    target.put_bitmap(going, 500, 300);
    release_page_rasters();
    going.bits.assign(going.bits.size(), 0u); // drawn from now on, it would be blank
    going = bitmap{};

    font f;
    f.flags = FONT_LOADED | FONT_IN_USE;
    f.glyphs.resize(1);
    f.glyphs[0].bitmap2 = sc.rasters[1];
    f.next = font_list;
    font_list = &f;
    target.put_bitmap(f.glyphs[0].bitmap2, 900, 700);
    reset_fonts();
    font_list = f.next;
    EXPECT_TRUE(f.glyphs[0].bitmap2.bits.empty());
    target.flush();
    set_page_target(nullptr);
    EXPECT_EQ(differences(img, want), "");
}

} // namespace
