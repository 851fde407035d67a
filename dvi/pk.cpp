// The PK (packed) font reader: the character directory when the font is
// loaded, each glyph's raster when it is first drawn.
#include <algorithm>
#include <cstdio>

#include "base/messages.h"
#include "dvi/font-readers.h"

namespace {

// Loads a PK font in two stages. read_pk_index walks the whole file once, recording for each
// character where its data starts and its flag byte, and installs load_pk_char as the font's glyph
// reader. load_pk_char later reads one glyph's measures and raster from the current file position,
// so the file must first be placed at the recorded addr. Between the stages the flag byte is
// parked in the glyph's x2 field. Rasters are either plain bits or run lengths, which pk_decoder
// unpacks.
enum : unsigned { PK_XXX1 = 240, PK_YYY = 244, PK_POST = 245, PK_NO_OP = 246 };

// Reads command bytes up to the next character flag byte or the postamble.
unsigned pk_skip_specials(font_input &in) {
    // Flag bytes lie below 240. Codes 240 to 243 are followed by a length of 1 to 4 bytes and then
    // that many bytes to pass over: 241 has a two-byte length.
    for (;;) {
        unsigned c = in.byte();
        if (c < PK_XXX1 || c == PK_POST)
            return c;
        if (c < PK_YYY)
            in.skip(in.get_unsigned(static_cast<int>(c - PK_XXX1 + 1)));
        else if (c == PK_YYY)
            in.skip(4);
        else if (c != PK_NO_OP)
            pemu_fatal("Unexpected %d in PK file %s", static_cast<int>(c), in.file_name().c_str());
    }
}

// The packed numbers of a glyph's raster, read a nybble at a time.
class pk_decoder {
public:
    pk_decoder(font_input &in, unsigned dyn_f, const font *f) : in_(in), dyn_f_(dyn_f), font_(f) {}

    // The high half comes first: byte 0xA3 gives 10, then 3.
    unsigned nybble() {
        if (have_low_) {
            have_low_ = false;
            return byte_ & 0xf;
        }
        byte_ = in_.byte();
        have_low_ = true;
        return byte_ >> 4;
    }

    // The next run count; a repeat count in front of it goes to repeat.
    long run_count(long *repeat) {
        // A repeat count is stored and the loop goes on to the run count behind it. Without one,
        // *repeat keeps the caller's value.
        for (;;) {
            unsigned i = nybble();
            if (i == 14)
                *repeat = plain_number();
            else if (i == 15)
                *repeat = 1;
            else
                return finish_number(i);
        }
    }

private:
    // A packed number that is no repeat count itself.
    long plain_number() {
        unsigned i = nybble();
        if (i == 14 || i == 15)
            pemu_fatal("Bad pk file (%s), repeat count inside a repeat count", font_->name.c_str());
        return finish_number(i);
    }

    // The first nybble selects one of three ranges that join without gaps. With dyn_f 8, 1 to 8
    // stand for themselves; 9 to 13 take a second nybble, so 10 then 3 gives 16 + 3 + 9 = 28, up
    // to 88. A leading 0 starts the long form, where each zero adds a nybble: 0, 1, 0 gives 16 -
    // 15 + 80 + 8 = 89.
    long finish_number(unsigned i) {
        if (i == 0) {
            int extra = 0;
            do {
                i = nybble();
                ++extra;
            } while (i == 0);
            // Eight nybbles are more bits than any raster has.
            if (extra > 7)
                pemu_fatal("Bad pk file (%s), too many bits", font_->name.c_str());
            long value = i;
            while (extra-- > 0)
                value = value * 16 + nybble();
            value = value - 15 + (13 - static_cast<long>(dyn_f_)) * 16 + static_cast<long>(dyn_f_);
            if (value < 0)
                pemu_fatal("Bad pk file (%s), too many bits", font_->name.c_str());
            return value;
        }
        if (i <= dyn_f_)
            return i;
        return (static_cast<long>(i) - dyn_f_ - 1) * 16 + nybble() + dyn_f_ + 1;
    }

    // A reference, so decoding advances the caller's own input.
    font_input &in_;
    unsigned dyn_f_;
    const font *font_;
    unsigned byte_ = 0;
    // True while the low half of byte_ is still to be handed out.
    bool have_low_ = false;
};

// Column 0 is the lowest bit of a row's first word. Bits are only set, never cleared, so the
// bitmap must start out blank.
void set_run(uint32_t *row, long from, long count) {
    for (long col = from; col < from + count; ++col)
        row[col / 32] |= 1u << (col % 32);
}

// dyn_f 14: the raster as plain bits, most significant bit of each byte
// first, rows not padded.
void read_raw_raster(font_input &in, bitmap &bm) {
    // Kept outside the row loop because rows share bytes: at width 5, the second row starts with
    // the last three bits of the first byte.
    unsigned byte = 0;
    int bits_left = 0;
    for (unsigned y = 0; y < bm.h; ++y) {
        uint32_t *row = bm.row(y);
        for (unsigned x = 0; x < bm.w; ++x) {
            if (bits_left == 0) {
                byte = in.byte();
                bits_left = 8;
            }
            --bits_left;
            if ((byte >> bits_left) & 1u)
                row[x / 32] |= 1u << (x % 32);
        }
    }
}

// Run-length encoded rasters; runs cross row ends, and a repeat count
// copies the row in which it appears.
void read_packed_raster(font_input &in, bitmap &bm, unsigned dyn_f, bool black, uint32_t code, const font *f) {
    pk_decoder dec(in, dyn_f, f);
    const long w = bm.w;
    long rows_left = bm.h;
    long col = 0; // next column of the row being built
    long repeat = 0;
    unsigned y = 0;
    // Closes the row just built and adds its repeats: with repeat 2, three rows are used up. The
    // check inside the loop stops a copy from going past the last row.
    auto finish_row = [&]() {
        for (long copies = 0; copies <= repeat; ++copies) {
            if (rows_left == 0)
                pemu_fatal("Wrong number of bits stored:  char. %d, font %s", static_cast<int>(code), f->name.c_str());
            // y has already moved on, so y - 1 is the row finished last.
            if (copies > 0)
                std::copy(bm.row(y - 1), bm.row(y - 1) + bm.units_per_row(), bm.row(y));
            ++y;
            --rows_left;
        }
        repeat = 0;
        col = 0;
    };
    while (rows_left > 0) {
        long count = dec.run_count(&repeat);
        while (count > 0) {
            // Part of a run is left over although the raster is full.
            if (rows_left == 0) {
                if (count >= w)
                    pemu_fatal("Wrong number of bits stored:  char. %d, font %s", static_cast<int>(code),
                               f->name.c_str());
                pemu_fatal("Bad pk file (%s), too many bits", f->name.c_str());
            }
            // Cuts the run at the row's end: at width 10 and column 7, a run of 15 is drawn as 3,
            // 10 and 2.
            long room = w - col;
            long n = count < room ? count : room;
            if (black)
                set_run(bm.row(y), col, n);
            col += n;
            count -= n;
            if (col == w)
                finish_row();
            // Without width, n is 0 and count would never shrink; leaving the loop lets each such
            // run finish one row instead.
            if (w == 0)
                break;
        }
        // Colours alternate with every run, even an empty one.
        black = !black;
    }
}

} // namespace

void read_pk_index(font *f, bool hush) {
    if (debugging(DBG_PK))
        std::printf("Reading PK pixel file %s\n", f->file.path.c_str());
    font_input in(f->file.fp, f->file.path);
    // The caller must already have read the two bytes that open the file: the first byte taken
    // here is the length of the comment.
    in.skip(in.byte());
    in.skip(4);
    check_font_checksum(f, in.get_unsigned(4), "pk", hush);
    int32_t hppp = in.get_signed(4), vppp = in.get_signed(4);
    if (hppp != vppp && debugging(DBG_PK))
        std::printf("Font has non-square aspect ratio %d:%d\n", vppp, hppp);
    // Characters the file lacks keep an empty entry.
    f->glyphs.assign(256, glyph{});
    for (;;) {
        unsigned flag = pk_skip_specials(in);
        if (flag == PK_POST)
            break;
        // The low three bits of the flag choose the size of the length and code fields, and the
        // shorter forms keep the top bits of the length in the flag: low bits 2 and a length byte
        // of 10 give 522.
        unsigned form = flag & 7;
        uint32_t length, code;
        if (form == 7) {
            length = in.get_unsigned(4);
            code = in.get_unsigned(4);
        } else if (form >= 4) {
            length = (flag & 3) * 65536u + in.get_unsigned(2);
            code = in.byte();
        } else {
            length = (flag & 3) * 256u + in.byte();
            code = in.byte();
        }
        // The length counts from this point, so skipping it lands on the next flag byte.
        long addr = in.tell();
        // The table has 256 entries; larger codes are passed over without being recorded.
        if (code <= 255) {
            f->glyphs[code].addr = addr;
            f->glyphs[code].x2 = static_cast<int16_t>(flag);
        }
        if (debugging(DBG_PK))
            std::printf("Scanning pk char %u, at %ld.\n", code, addr);
        in.skip(length);
    }
    f->read_char_p = load_pk_char;
}

void load_pk_char(font *f, uint32_t code) {
    glyph &g = f->glyphs[code];
    font_input in(f->file.fp, f->file.path);
    unsigned flag = static_cast<unsigned>(g.x2) & 0xff;
    unsigned dyn_f = flag >> 4;
    bool black = (flag & 8) != 0;
    unsigned form = flag & 7;
    // The size in bytes of each measure below, which must match the form seen while indexing.
    int n = form == 7 ? 4 : form >= 4 ? 2 : 1;
    if (debugging(DBG_PK))
        std::printf("loading pk char %d, char type %d ", static_cast<int>(code), n);
    long tfm_width;
    if (n == 4) {
        tfm_width = in.get_signed(4);
        in.skip(8);
    } else {
        // The pixel escapements behind the width are skipped; the advance is computed from the TFM
        // width instead.
        tfm_width = static_cast<long>(in.get_unsigned(3));
        in.skip(static_cast<uint64_t>(n));
    }
    long w = in.get_unsigned(n), h = in.get_unsigned(n);
    check_glyph_size(code, w, h, f);
    // Offsets may be negative, unlike the size. They are checked here, before being narrowed to 16
    // bits at the end.
    long x = in.get_signed(n), y = in.get_signed(n);
    check_hot_spot(code, x, y, f);
    g.dvi_adv = static_cast<long>(f->dimconv * static_cast<double>(tfm_width));
    if (debugging(DBG_PK)) {
        if (w > 0)
            std::printf(", size=%ldx%ld, dvi_adv=%ld", w, h, g.dvi_adv);
        std::printf("\n");
    }
    if (!alloc_bitmap(&g.bitmap, static_cast<unsigned long>(w), static_cast<unsigned long>(h)))
        check_glyph_size(code, -1, -1, f);
    if (dyn_f == 14)
        read_raw_raster(in, g.bitmap);
    else
        read_packed_raster(in, g.bitmap, dyn_f, black, code, f);
    g.x = static_cast<int16_t>(x);
    g.y = static_cast<int16_t>(y);
    // Ends the loan of this field for the flag byte, so the glyph can't be decoded a second time
    // without indexing again.
    g.x2 = 0;
}
