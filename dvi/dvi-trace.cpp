// Debug traces of the interpreter and of glyph rasters.
#include "dvi/dvi-trace.h"

#include <cctype>
#include <cstdio>

#include "base/messages.h"
#include "dvi/draw-state.h"
#include "dvi/dvi-buffer.h"

namespace {
// Prints op-codes to stderr and glyphs to stdout; print_char() gives the metrics and leaves the
// raster to print_bitmap(), which flushes stdout at the end. Characters are shown only below 128,
// which keeps larger codes away from isprint().
bool printable(uint32_t c) { return c < 128 && std::isprint(static_cast<int>(c)); }
} // namespace

void print_dvi(unsigned op) {
    // A shrink factor of 0 becomes 1, so positions are then traced unshrunk.
    int s = current_win.shrinkfactor > 0 ? current_win.shrinkfactor : 1;
    std::fprintf(stderr, "%4d %4d ", reg_to_pixel(currinf.pos.dvi_h, s), currinf.pos.pixel_v);
    if (op <= 127) {
        std::fprintf(stderr, "SETCHAR%-3d", static_cast<int>(op));
        if (printable(op))
            std::fprintf(stderr, " (%c)", static_cast<int>(op));
        std::fputc('\n', stderr);
        return;
    }
    // The font number is part of the op-code: 171 gives FNTNUM0 and 234 gives FNTNUM63.
    if (op >= 171 && op <= 234) {
        std::fprintf(stderr, "FNTNUM%d\n", static_cast<int>(op - 171));
        return;
    }
    const char *name = dvi_opcode_name(op);
    if (name == nullptr)
        pemu_fatal("print_dvi: unknown op-code %d", static_cast<int>(op));
    std::fprintf(stderr, "%s\n", name);
}

void print_char(uint32_t code, const glyph &g) {
    std::printf("char %d", static_cast<int>(code));
    if (printable(code))
        std::printf(" (%c)", static_cast<int>(code));
    std::printf("\n");
    std::printf("x = %d, y = %d, dvi = %ld\n", g.x, g.y, g.dvi_adv);
    print_bitmap(g.bitmap);
}

void print_bitmap(const bitmap &bm) {
    pemu_assert(!bm.bits.empty(), "Invalid bitmap bits");
    std::printf("w = %d, h = %d, bytes wide = %d\n", bm.w, bm.h, bm.bytes_wide);
    for (unsigned y = 0; y < bm.h; ++y) {
        const uint32_t *row = bm.row(y);
        // The lowest bit is the leftmost pixel. Whole units are printed, so a row of one unit
        // takes 32 columns even if w is 10.
        for (size_t u = 0; u < bm.units_per_row(); ++u)
            for (int bit = 0; bit < 32; ++bit)
                std::putchar((row[u] >> bit) & 1u ? '@' : '.');
        std::putchar('\n');
    }
    std::fflush(stdout);
}
