// The GF (generic font) reader: the character locations of the postamble
// when the font is loaded, each glyph's raster when it is first drawn.
#include <cstdio>
#include <vector>

#include "base/messages.h"
#include "dvi/font-readers.h"

namespace {

// Turns GF files into glyph records in two stages. read_gf_index works back from the end of the
// file to the postamble, fills f->glyphs with advances and file offsets, and sets load_gf_char as
// the font's read_char_p. load_gf_char later decodes one glyph: it takes the box from the BOC
// command, allocates the bitmap and drives a gf_painter through the paint, skip and new-row
// commands until EOC. Both stages read through a font_input on the same f->file.fp, and commands
// out of place end in pemu_fatal.
enum : unsigned {
    GF_PAINT1 = 64, GF_BOC = 67, GF_BOC1 = 68, GF_EOC = 69, GF_SKIP0 = 70, GF_SKIP1 = 71,
    GF_NEW_ROW_0 = 74, GF_NEW_ROW_164 = 238, GF_XXX1 = 239, GF_YYY = 243, GF_NO_OP = 244,
    GF_CHAR_LOC = 245, GF_CHAR_LOC0 = 246, GF_POST = 248, GF_POST_POST = 249, GF_ID = 131, GF_TRAILER = 223,
};

void gf_expect_byte(font_input &in, unsigned expected) {
    unsigned got = in.byte();
    if (got != expected)
        pemu_fatal("Bad GF file:  %d expected, %d received.", static_cast<int>(expected), static_cast<int>(got));
}

[[noreturn]] void gf_too_many_bits(uint32_t code) {
    pemu_fatal("Too many bits found when loading character %d", static_cast<int>(code));
}

// The offset of the POST_POST command, found from the end of the file.
long find_post_post(font_input &in, const font *f) {
    long size = in.size();
    std::vector<uint8_t> bytes(static_cast<size_t>(size > 0 ? size : 0));
    in.seek(0);
    for (uint8_t &b : bytes)
        b = static_cast<uint8_t>(in.byte());
    auto is_trailer = [&](long p) { return bytes[static_cast<size_t>(p)] == GF_TRAILER; };
    // Looks back for four trailer bytes in a row, so other bytes behind them are passed over. A
    // file shorter than 4 bytes gives a negative pos, which skips both loops and fails the test
    // below.
    long pos = size - 4;
    while (pos >= 0 && !(is_trailer(pos) && is_trailer(pos + 1) && is_trailer(pos + 2) && is_trailer(pos + 3)))
        --pos;
    // Goes on to the first trailer byte: with a size of 100 and trailers at 93 to 99, pos goes
    // from 96 to 93, the identification byte is at 92 and the result is 87.
    while (pos > 0 && is_trailer(pos - 1))
        --pos;
    // POST_POST, the postamble pointer and the identification byte stand
    // in front of the trailer.
    if (pos < 6 || bytes[static_cast<size_t>(pos - 1)] != GF_ID)
        pemu_fatal("Bad end of font file %s", f->name.c_str());
    return pos - 6;
}

void skip_special(font_input &in, unsigned c) {
    // YYY has a fixed 4-byte operand; the XXX commands carry a length of 1 to 4 bytes, so code 240
    // reads a 2-byte length and skips that many bytes.
    if (c == GF_YYY)
        in.skip(4);
    else
        in.skip(in.get_unsigned(static_cast<int>(c - GF_XXX1 + 1)));
}

// Paints runs into the glyph's raster, never outside it.
class gf_painter {
public:
    gf_painter(bitmap &bm, uint32_t code) : bm_(bm), code_(code), row_bits_(static_cast<long>(bm.units_per_row()) * 32) {}

    void paint(long count) {
        // The limit is the row's storage in whole 32-bit units, which may be wider than the glyph;
        // a black run past it would spill out of the row.
        if (col_ + count > row_bits_)
            gf_too_many_bits(code_);
        if (black_ && count > 0) {
            if (row_ >= bm_.h)
                gf_too_many_bits(code_);
            uint32_t *row = bm_.row(static_cast<unsigned>(row_));
            // Column 0 is the lowest bit of a unit: column 35 is bit 3 of unit 1.
            for (long c = col_; c < col_ + count; ++c)
                row[c / 32] |= 1u << (c % 32);
        }
        col_ += count;
        // Runs alternate in colour, and a run of length 0 flips it too, without moving.
        black_ = !black_;
    }
    void next_row(long rows_skipped, long col, bool black) {
        row_ += 1 + rows_skipped;
        if (row_ >= bm_.h)
            gf_too_many_bits(code_);
        // col is not tested here: the next paint does that, or end() when no run follows in the
        // last row.
        col_ = col;
        black_ = black;
    }
    void end() {
        if (col_ > row_bits_)
            gf_too_many_bits(code_);
    }

private:
    bitmap &bm_;
    uint32_t code_;
    long row_bits_;
    long row_ = 0, col_ = 0;
    bool black_ = false;
};

} // namespace

void read_gf_index(font *f, bool hush) {
    if (debugging(DBG_PK))
        std::printf("Reading GF pixel file %s\n", f->file.path.c_str());
    font_input in(f->file.fp, f->file.path);
    in.seek(find_post_post(in, f));
    gf_expect_byte(in, GF_POST_POST);
    long post = in.get_signed(4);
    if (post < 0)
        pemu_fatal("Bad end of font file %s", f->name.c_str());
    in.seek(post);
    gf_expect_byte(in, GF_POST);
    in.skip(8);
    check_font_checksum(f, in.get_unsigned(4), "gf", hush);
    int32_t hppp = in.get_signed(4), vppp = in.get_signed(4);
    if (hppp != vppp && debugging(DBG_PK))
        std::printf("Font has non-square aspect ratio %d:%d\n", vppp, hppp);
    in.skip(16);
    f->glyphs.assign(256, glyph{});
    for (;;) {
        unsigned c = in.byte();
        if (c == GF_POST_POST)
            break;
        if (c != GF_CHAR_LOC && c != GF_CHAR_LOC0)
            pemu_fatal("Non-char_loc command found in GF preamble:  %d", static_cast<int>(c));
        unsigned code = in.byte();
        // The two forms differ only in the escapement, 8 bytes or 1; after the skip both stand at
        // the width, with the pointer behind it.
        in.skip(c == GF_CHAR_LOC ? 8 : 1);
        glyph &g = f->glyphs[code];
        g.dvi_adv = static_cast<long>(f->dimconv * static_cast<double>(in.get_signed(4)));
        long pointer = in.get_signed(4);
        // -1 means no raster; nothing else before the preamble's end can
        // hold one either.
        g.addr = pointer > 0 ? pointer : 0;
        if (debugging(DBG_PK))
            std::printf("Read GF glyph for character %d; dy = %ld, addr = %lx\n", static_cast<int>(code), g.dvi_adv,
                        static_cast<unsigned long>(pointer));
    }
    f->read_char_p = load_gf_char;
}

// Makes no seek of its own: the stream must already stand at the glyph's commands, the offset kept
// in g.addr.
void load_gf_char(font *f, uint32_t code) {
    glyph &g = f->glyphs[code];
    font_input in(f->file.fp, f->file.path);
    if (debugging(DBG_PK))
        std::printf("Loading gf char %d", static_cast<int>(code));
    long x, y, w, h;
    for (;;) {
        unsigned c = in.byte();
        if (c >= GF_XXX1 && c <= GF_YYY) {
            skip_special(in, c);
            continue;
        }
        if (c == GF_BOC) {
            in.skip(8);
            long min_m = in.get_signed(4), max_m = in.get_signed(4);
            long min_n = in.get_signed(4), max_n = in.get_signed(4);
            // With min_m = -2 and max_m = 5, x is 2 and w is 8: the reference point lies 2 columns
            // right of the raster's left edge.
            x = -min_m;
            y = max_n;
            w = max_m - min_m + 1;
            h = max_n - min_n + 1;
        } else if (c == GF_BOC1) {
            in.skip(1);
            // Declarators are evaluated one after the other, which keeps the reads in file order.
            // This short form gives an extent in place of the minimum: del_m = 7 and max_m = 5
            // again make x = 2 and w = 8.
            long del_m = in.byte(), max_m = in.byte(), del_n = in.byte(), max_n = in.byte();
            w = del_m + 1;
            x = del_m - max_m;
            h = del_n + 1;
            y = max_n;
        } else {
            pemu_fatal("Bad BOC code:  %d", static_cast<int>(c));
        }
        break;
    }
    check_glyph_size(code, w, h, f);
    check_hot_spot(code, x, y, f);
    if (debugging(DBG_PK))
        std::printf(", size=%ldx%ld, dvi_adv=%ld\n", w, h, g.dvi_adv);
    if (!alloc_bitmap(&g.bitmap, static_cast<unsigned long>(w), static_cast<unsigned long>(h)))
        check_glyph_size(code, -1, -1, f);
    gf_painter painter(g.bitmap, code);
    for (;;) {
        unsigned c = in.byte();
        if (c < GF_PAINT1)
            painter.paint(c);
        else if (c < GF_BOC)
            painter.paint(in.get_unsigned(static_cast<int>(c - GF_PAINT1 + 1)));
        else if (c == GF_EOC)
            break;
        else if (c == GF_SKIP0)
            painter.next_row(0, 0, false);
        else if (c >= GF_SKIP1 && c < GF_NEW_ROW_0)
            painter.next_row(in.get_unsigned(static_cast<int>(c - GF_SKIP1 + 1)), 0, false);
        else if (c >= GF_NEW_ROW_0 && c <= GF_NEW_ROW_164)
            painter.next_row(0, c - GF_NEW_ROW_0, true);
        else if (c >= GF_XXX1 && c <= GF_YYY)
            skip_special(in, c);
        else if (c != GF_NO_OP)
            pemu_fatal("Bad command in GF file:  %d", static_cast<int>(c));
    }
    painter.end();
    g.x = static_cast<int16_t>(x);
    g.y = static_cast<int16_t>(y);
}
