// Graphics contexts and greyscale levels for the drawing colours. Glyphs are
// combined with what the window holds: by OR of the bits the foreground
// adds to the background, by AND-NOT of the bits it takes away, by both
// through a second context, or by plain copy when neither serves.
#include "dvi/color-change.h"

#include <X11/X.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "base/globals.h"
#include "base/messages.h"
#include "base/notices.h"
#include "base/resources.h"
#include "dvi/colors.h"

// Turns the current colours into drawing contexts and the pixel values of grey steps.
// do_color_change picks one of three ways by use_grey and the kind of visual, fills glyph_gcs,
// records in source what levels are made from, and hands the contexts to the device.
// prepare_grey_levels then tables the levels for one shrink factor, and grey_level reads them or
// computes what is not tabled. A colour change makes the tables stale, so prepare_grey_levels has
// to run again after it.
glyph_contexts glyph_gcs;

namespace {

enum class grey_kind { true_color, palette };

// What the levels of the colour last set are made from.
struct level_source {
    bool valid = false;
    grey_kind kind = grey_kind::true_color;
    color_value fg, bg;
    unsigned long bg_pixel = 0;
    unsigned long set_bits = 0, clear_bits = 0;
    bool copy_mode = false;
    bool second = false;
    const unsigned long *palette = nullptr;
} source;

// Levels are tabled up to this many steps; beyond it (shrink factors above
// 256) each is computed when asked for.
constexpr uint64_t max_table_steps = 65536;

// Belongs to one colour and one shrink factor. The vectors may be longer than steps + 1, so steps
// and not their size tells which entries are current.
struct level_tables {
    bool valid = false;
    int shrink = 0;
    uint64_t steps = 0; // s²
    std::vector<unsigned long> first, second;
} tables;

unsigned long ensure_fg_pixel(fg_color_rec *fg) {
    // The pixel is allocated once for each record and kept until pixel_good is cleared.
    if (!fg->pixel_good) {
        fg->pixel = alloc_color(fg->color, resource_foreground_pixel());
        fg->pixel_good = true;
    }
    return fg->pixel;
}

// Extends the bits to every channel they touch, because a blended level can use bits that neither
// end colour has. With blue 0x80 on 0x00 only bit 0x80 differs, yet a level between them may be
// 0x40; widening to 0xff keeps it.
unsigned long widen_to_channels(unsigned long bits) {
    const color_device &dev = colors_device();
    for (unsigned long mask : {dev.red_mask, dev.green_mask, dev.blue_mask})
        if (bits & mask)
            bits |= mask;
    return bits;
}

// The glyph context for foreground and background pixels with the set and
// clear bits between them; and_not_mask is what AND-NOT takes away.
void choose_fore(unsigned long fg, unsigned long bg, unsigned long set, unsigned long clear,
                 unsigned long or_fg, unsigned long and_not_fg, second_gc alt) {
    glyph_gcs.second = second_gc::none;
    if (resource.copy) {
        glyph_gcs.fore = {GXcopy, fg, bg};
    } else if (set == 0) {
        // The foreground adds no bits, as with black on white: taking 0xffffff away from white
        // leaves 0. Equal colours also come here, with nothing to take away.
        glyph_gcs.fore = {GXandInverted, and_not_fg, 0};
    } else if (clear != 0 && !resource.thorough) {
        warn_color_shortage();
        // Bits have to be both added and removed, which one OR or AND-NOT cannot do. Without the
        // thorough resource the glyph's background is copied along with it.
        glyph_gcs.fore = {GXcopy, fg, bg};
    } else {
        glyph_gcs.fore = {GXor, or_fg, 0};
        // The OR bits lie within fg and the AND-NOT bits outside it, so the two contexts never
        // touch the same bit and may be applied in either order.
        if (clear != 0) {
            glyph_gcs.fore2 = {GXandInverted, and_not_fg, 0};
            glyph_gcs.second = alt;
        }
    }
}

// Levels composed from the channels, combined as the contexts just chosen.
void take_composed_levels(const fg_color_rec *fgr, const bg_color_rec *bgr, unsigned long set,
                          unsigned long clear) {
    source.kind = grey_kind::true_color;
    source.fg = fgr->color;
    source.bg = bgr->color;
    source.bg_pixel = bgr->pixel;
    source.set_bits = set;
    source.clear_bits = clear;
    // Also true when two contexts are in use; compute_level therefore has to test second before
    // copy_mode. Both tests depend on choose_fore having run first.
    source.copy_mode = resource.copy || (set != 0 && clear != 0);
    source.second = glyph_gcs.second != second_gc::none;
}

void change_for_true_color_grey(fg_color_rec *fgr, bg_color_rec *bgr) {
    unsigned long fg = ensure_fg_pixel(fgr), bg = bgr->pixel;
    unsigned long set = widen_to_channels(fg & ~bg);
    unsigned long clear = widen_to_channels(bg & ~fg);
    glyph_gcs.rule = {GXcopy, fg, bg};
    // Widening can bring in bits that fg lacks, or that it has, so the masks are cut back to what
    // fg really sets and clears.
    choose_fore(fg, bg, set, clear, set & fg, ~fg & clear, second_gc::alt1);
    if (debugging(DBG_DVI))
        std::printf("do_color_change: fg = %lx, bg = %lx, with%s globals.gc.fore2\n", fg, bg,
                    glyph_gcs.second == second_gc::none ? "out" : "");
    take_composed_levels(fgr, bgr, set, clear);
}

color_value blend(const color_value &fg, const color_value &bg, double frac) {
    // Written as a negation so that a NaN, which fails every comparison, also becomes 0.
    if (!(frac >= 0)) // also a gamma that makes no number
        frac = 0;
    if (frac > 1)
        frac = 1;
    auto mix = [frac](uint16_t f, uint16_t b) {
        return static_cast<uint16_t>(static_cast<double>(b) + (static_cast<double>(f) - b) * frac);
    };
    return {mix(fg.red, bg.red), mix(fg.green, bg.green), mix(fg.blue, bg.blue)};
}

void make_palette(fg_color_rec *fgr, bg_color_rec *bgr, bool use_planes) {
    const color_device &dev = colors_device();
    double gamma = resource.gamma;
    for (unsigned i = 0; i < 16; ++i) {
        // Entry 0 is the background and entry 15 the full foreground, with the gamma curve already
        // applied between them.
        color_value c = blend(fgr->color, bgr->color, grey_fraction(i, 15, gamma));
        if (use_planes) {
            fgr->palette[i] = extra_planes_pixel(i);
            if (dev.store_cell != nullptr)
                dev.store_cell(fgr->palette[i], c);
            continue;
        }
        unsigned long pixel = 0;
        if (dev.alloc_cell != nullptr && dev.alloc_cell(&c, &pixel)) {
            remember_pixel(pixel);
            fgr->palette[i] = pixel;
        } else {
            warn_colormap_full();
            // With no cell left, a step becomes plain foreground or background by the density
            // resource. At density 40 the limit is 15 * 40 = 600, so steps 6 to 15 are drawn as
            // foreground.
            bool dark = static_cast<long>(i) * 100 >= 15L * resource.density;
            fgr->palette[i] = dark ? resource_foreground_pixel() : bgr->pixel;
        }
    }
    fgr->palette_good = true;
}

void change_for_palette_grey(fg_color_rec *fgr, bg_color_rec *bgr) {
    // The extra planes serve one colour pair only, the head foreground of the head background.
    // Other pairs get cells of their own and are drawn by copy.
    bool use_planes = bg_head != nullptr && fgr == bg_head->fg_head.get() && !globals.gc.do_copy &&
                      extra_planes_allocated();
    if (!fgr->palette_good)
        make_palette(fgr, bgr, use_planes);
    // The levels are ORed onto the window, so its background has to be the planes' base pixel. The
    // record is updated too, which keeps this from being repeated at the next change.
    if (use_planes && bgr->pixel != extra_planes_base()) {
        bgr->pixel = extra_planes_base();
        std::fputs("setting window background!\n", stderr);
        if (colors_device().set_plane_background != nullptr)
            colors_device().set_plane_background(bgr->pixel);
    }
    if (debugging(DBG_DVI))
        std::printf("do_color_change: fg = %ld, bg = %ld, using_planes = %d\n", static_cast<long>(fgr->palette[15]),
                    static_cast<long>(bgr->pixel), use_planes ? 1 : 0);
    int function = use_planes ? GXor : GXcopy;
    glyph_gcs.rule = glyph_gcs.fore = {function, fgr->palette[15], bgr->pixel};
    glyph_gcs.second = second_gc::none;
    source.kind = grey_kind::palette;
    // Refers to the record's own palette and not a copy, so the record has to outlive the use of
    // these levels.
    source.palette = fgr->palette;
    source.second = false;
}

void change_without_grey(fg_color_rec *fgr, bg_color_rec *bgr) {
    unsigned long fg = ensure_fg_pixel(fgr), bg = bgr->pixel;
    if (debugging(DBG_DVI))
        std::printf("do_color_change: fg = %lx, bg = %lx\n", fg, bg);
    glyph_gcs.rule = {GXcopy, fg, bg};
    // The exact differing bits are enough here, without widening, as the contexts draw the full
    // foreground and no blends.
    unsigned long set = fg & ~bg, clear = bg & ~fg;
    choose_fore(fg, bg, set, clear, set, clear, second_gc::alt2);
    take_composed_levels(fgr, bgr, set, clear);
}

unsigned long compute_level(uint64_t i, uint64_t n, bool second) {
    if (n == 0) { // no levels prepared: the background step
        i = 0;
        n = 1;
    }
    // Rounds 15 * i / n to the nearest entry: for i = 4 of n = 9, (120 + 9) / 18 gives 7. The
    // 128-bit type keeps 30 * i from overflowing at huge shrink factors. Gamma is left out because
    // the palette already holds it.
    if (source.kind == grey_kind::palette)
        return source.palette[(30 * static_cast<unsigned __int128>(i) + n) / (2 * static_cast<unsigned __int128>(n))];
    unsigned long p = compose_pixel(blend(source.fg, source.bg, grey_fraction(i, n, resource.gamma)));
    // Splits the level into bits to add and bits to remove. With p = 0x0f on background 0x3c, the
    // first context ORs 0x03 and the second takes away 0x30, which leaves 0x0f.
    if (source.second)
        return second ? (~p & source.bg_pixel) : (p & ~source.bg_pixel);
    if (source.copy_mode)
        return p;
    if (source.set_bits != 0)
        return p & source.set_bits;
    // Inverted because the context is AND-NOT: the value names the bits to remove, not those to
    // keep.
    return ~p & source.clear_bits;
}

} // namespace

double grey_fraction(uint64_t i, uint64_t n, double gamma) {
    double step = static_cast<double>(i) / static_cast<double>(n);
    // Gamma 2 lifts step 1 of 4 to 0.25^0.5 = 0.5. A negative gamma bends the curve from the other
    // end: -2 gives 1 - 0.75^2 = 0.4375. Both 1 and -1 are linear, and 0 makes every step
    // background. n must not be 0, nor i exceed n, since n - i is unsigned.
    if (gamma > 0)
        return std::pow(step, 1.0 / gamma);
    return 1.0 - std::pow(static_cast<double>(n - i) / static_cast<double>(n), -gamma);
}

void do_color_change() {
    pemu_assert(fg_current != NULL, "Current foreground mustn't be NULL");
    pemu_assert(bg_current != NULL, "Current background mustn't be NULL");
    if (resource.use_grey && colors_device().true_color)
        change_for_true_color_grey(fg_current, bg_current);
    else if (resource.use_grey)
        change_for_palette_grey(fg_current, bg_current);
    else
        change_without_grey(fg_current, bg_current);
    source.valid = true;
    tables.valid = false;
    if (colors_device().apply_contexts != nullptr)
        colors_device().apply_contexts(glyph_gcs);
    fg_active = fg_current;
}

void prepare_grey_levels(int s) {
    if (tables.valid && tables.shrink == s)
        return;
    uint64_t n = static_cast<uint64_t>(s) * static_cast<uint64_t>(s);
    tables.shrink = s;
    tables.steps = n;
    tables.valid = true;
    // Shrink factor 256 gives exactly 65536 steps and is still tabled. Above it the vectors are
    // emptied, which makes grey_level compute each value.
    if (n > max_table_steps) {
        tables.first.clear();
        tables.second.clear();
        return;
    }
    // Tables grow with the largest shrink factor used and are not shrunk.
    if (tables.first.size() < n + 1)
        tables.first.resize(n + 1);
    if (source.second && tables.second.size() < n + 1)
        tables.second.resize(n + 1);
    // Runs to n inclusive, since a cell may have from none to all of its s² source pixels set.
    for (uint64_t i = 0; i <= n; ++i) {
        tables.first[i] = compute_level(i, n, false);
        if (source.second)
            tables.second[i] = compute_level(i, n, true);
    }
}

unsigned long grey_level(uint64_t n, bool second) {
    // Larger counts are held at full foreground, which also keeps leftovers of a larger shrink
    // factor from being read.
    if (n > tables.steps)
        n = tables.steps;
    const std::vector<unsigned long> &t = second ? tables.second : tables.first;
    // Also covers a second table that was not filled because the colour needs only one context.
    if (!tables.valid || n >= t.size())
        return compute_level(n, tables.steps, second);
    return t[n];
}

void forget_grey_levels() {
    source.valid = false;
    tables.valid = false;
}
