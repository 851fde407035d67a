// The preamble and postamble of a DVI file: their checks, the unit factors
// and the document extent; the error texts.
#include <cerrno>
#include <climits>
#include <cstring>

#include "base/messages.h"
#include "base/resources.h"
#include "base/util.h"
#include "dvi/dvi-file-state.h"
#include "dvi/dvi-init.h"
#include "dvi/dvi-reader.h"
#include "dvi/paper-size.h"

namespace {

const char *const dvi_err_list[] = {
    "No Error",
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
    "DVI file has no pages",
};

enum : unsigned {
    NOP = 138,
    FNT_DEF1 = 243,
    FNT_DEF4 = 246,
    PRE = 247,
    POST = 248,
    POST_POST = 249,
    DVI_ID = 2,
    TRAILER = 223,
};

// How far back from the end the trailer is looked for: 4 to 7 bytes 223 as
// TeX writes them, and up to 512 bytes that other programs append.
constexpr long trailer_window = 516;

// A DVI unit larger than a pixel would let the coordinates of a page overflow
// an int; no real document comes near it (the usual unit is 5e-9 m).
constexpr double max_dimconv = 65536.0;

bool fail(dvi_error_code *err, dvi_error_code code) {
    *err = code;
    return false;
}

// num, den and mag are positive 32-bit numbers in the DVI format.
bool valid_ratio_part(uint32_t v) { return v > 0 && v <= static_cast<uint32_t>(INT32_MAX); }

// Pixels of a postamble maximum (height plus depth, or width) with the
// offset added; false when it leaves the room of a pixel coordinate.
bool extent_pixels(int32_t dvi_units, double conv, int offset, int paper, int *out) {
    long long px = (static_cast<long long>(dvi_units * conv) >> 16) + offset;
    if (px > max_page_extent)
        return false;
    *out = px < paper ? paper : static_cast<int>(px);
    return true;
}

bool read_font_def(dvi_reader &r, unsigned opcode, dvi_font_def &def) {
    uint32_t a = 0, l = 0;
    def.opcode = static_cast<int>(opcode);
    if (!r.unsigned_n(static_cast<int>(opcode - FNT_DEF1 + 1), def.number) || !r.unsigned_n(4, def.checksum) ||
        !r.unsigned_n(4, def.scale) || !r.unsigned_n(4, def.design_size) || !r.unsigned_n(1, a) ||
        !r.unsigned_n(1, l))
        return false;
    def.name.clear();
    for (uint32_t i = 0; i < a + l; ++i) {
        unsigned c = 0;
        if (!r.byte(c))
            return false;
        def.name += static_cast<char>(c);
    }
    return true;
}

} // namespace

const char *get_dvi_error(int code) {
    pemu_assert(code >= 0 && code < static_cast<int>(sizeof dvi_err_list / sizeof dvi_err_list[0]),
                "Flag out of range");
    return dvi_err_list[code];
}

const char *dvi_error_text(dvi_error_code code) {
    if (code == DVI_NO_SUCH_FILE && dvi_open_errno != 0 && dvi_open_errno != ENOENT)
        return file_error_text(dvi_open_errno);
    return get_dvi_error(code);
}

bool process_preamble(FILE *fp, dvi_header &h, dvi_error_code *err) {
    dvi_reader r(fp);
    unsigned op = 0, id = 0, k = 0;
    if (!r.byte(op) || op != PRE)
        return fail(err, DVI_NOT_A_DVI);
    if (!r.byte(id) || id != DVI_ID)
        return fail(err, DVI_WRONG_VERSION);
    if (!r.unsigned_n(4, h.num) || !r.unsigned_n(4, h.den) || !r.unsigned_n(4, h.mag) || !r.byte(k) || !r.skip(k))
        return fail(err, DVI_CORRUPTED);
    if (!valid_ratio_part(h.num) || !valid_ratio_part(h.den) || !valid_ratio_part(h.mag))
        return fail(err, DVI_CORRUPTED);
    h.dimconv = (h.num * static_cast<double>(h.mag) / (h.den * 1000.0)) *
                (resource.pixels_per_inch * 65536.0) / 254000.0;
    h.tpic_conv = resource.pixels_per_inch * static_cast<double>(h.mag) / 1000000.0;
    if (!(h.dimconv > 0 && h.dimconv <= max_dimconv))
        return fail(err, DVI_CORRUPTED);
    return true;
}

bool find_postamble(FILE *fp, dvi_header &h, dvi_error_code *err) {
    dvi_reader r(fp);
    long size = r.size();
    long window_len = size < trailer_window ? size : trailer_window;
    long window_start = size - window_len;
    unsigned char window[trailer_window];
    if (!r.seek(window_start))
        return fail(err, DVI_CORRUPTED);
    for (long i = 0; i < window_len; ++i) {
        unsigned c = 0;
        if (!r.byte(c))
            return fail(err, DVI_CORRUPTED);
        window[i] = static_cast<unsigned char>(c);
    }

    // The last run of at least four 223s; shorter runs (and whatever follows
    // the run) are not the trailer.
    long i = window_len - 1;
    for (;;) {
        while (i >= 0 && window[i] != TRAILER)
            --i;
        if (i < 0)
            return fail(err, DVI_CORRUPTED);
        long run_end = i;
        while (i >= 0 && window[i] == TRAILER)
            --i;
        if (run_end - i >= 4)
            break;
    }
    long id_pos = window_start + i;
    if (i < 0) {
        // The run goes on before the window.
        for (id_pos = window_start - 1; id_pos >= 0; --id_pos) {
            unsigned c = 0;
            if (!r.seek(id_pos) || !r.byte(c))
                return fail(err, DVI_CORRUPTED);
            if (c != TRAILER)
                break;
        }
    }
    unsigned id = 0;
    if (id_pos < 0 || !r.seek(id_pos) || !r.byte(id))
        return fail(err, DVI_CORRUPTED);
    if (id != DVI_ID)
        return fail(err, DVI_WRONG_VERSION);

    // post_post, then the pointer: the postamble must lie before them.
    int32_t post = 0;
    if (id_pos < 5 || !r.seek(id_pos - 4) || !r.signed_n(4, post) || post < 0 || post >= id_pos - 5 ||
        !r.seek(post))
        return fail(err, DVI_CORRUPTED);
    h.post_offset = post;
    return true;
}

bool read_postamble(FILE *fp, dvi_header &h, dvi_error_code *err) {
    dvi_reader r(fp);
    unsigned op = 0;
    if (!r.byte(op))
        return fail(err, DVI_CORRUPTED);
    if (op != POST)
        return fail(err, DVI_POSTAMBLE_NO_POST);
    uint32_t last = 0, num = 0, den = 0, mag = 0, stack = 0, pages = 0;
    int32_t l = 0, u = 0;
    if (!r.unsigned_n(4, last) || !r.unsigned_n(4, num) || !r.unsigned_n(4, den) || !r.unsigned_n(4, mag))
        return fail(err, DVI_CORRUPTED);
    if (num != h.num || den != h.den || mag != h.mag)
        return fail(err, DVI_POSTAMBLE_NO_MATCH);
    if (!r.signed_n(4, l) || !r.signed_n(4, u) || !r.unsigned_n(2, stack) || !r.unsigned_n(2, pages))
        return fail(err, DVI_CORRUPTED);
    h.last_page_offset = static_cast<long>(last);
    h.total_pages = static_cast<int>(pages);
    if (!extent_pixels(l, h.dimconv, resource.yoffset_int, paper_height(), &h.doc_h) ||
        !extent_pixels(u, h.dimconv, resource.xoffset_int, paper_width(), &h.doc_w))
        return fail(err, DVI_CORRUPTED);

    h.fonts.clear();
    for (;;) {
        unsigned cmd = 0;
        if (!r.byte(cmd))
            return fail(err, DVI_CORRUPTED);
        if (cmd == POST_POST)
            break;
        if (cmd == NOP)
            continue;
        if (cmd < FNT_DEF1 || cmd > FNT_DEF4)
            return fail(err, DVI_POSTAMBLE_NON_FNTDEF);
        dvi_font_def def;
        if (!read_font_def(r, cmd, def))
            return fail(err, DVI_CORRUPTED);
        h.fonts.push_back(std::move(def));
    }
    if (h.total_pages == 0)
        return fail(err, DVI_NO_PAGES);
    return true;
}

bool check_dvi_file(FILE *fp, dvi_header &h, dvi_error_code *err) {
    std::rewind(fp);
    return process_preamble(fp, h, err) && find_postamble(fp, h, err) && read_postamble(fp, h, err);
}
