// The page scans: a second, lighter interpreter over the drawing's reader.
#include "dvi/geom-scan.h"

#include <cstring>
#include <source_location>

#include "base/globals.h"
#include "base/messages.h"
#include "base/resources.h"
#include "dvi/dvi-buffer.h"
#include "dvi/dvi-draw.h"
#include "dvi/dvi-init.h"
#include "dvi/page-index.h"
#include "dvi/page-text.h"
#include "dvi/prescan.h"

// Reads the commands of a page a second time, tracking the position in currinf as drawing does,
// but hands boxes, specials or characters to the caller instead of painting. geom_scan saves the
// reading state, seeks to the page and runs geom_scan_part, which passes characters to
// geom_do_char or text_do_char; both end in scan_char, and a virtual-font character runs
// geom_scan_part again on its macro. A null special_cb marks a text scan and decides what
// info->data points to. currinf and max_char are shared with the drawing, so they must be put back
// afterwards.
geom_scan_hooks geom_hooks;

namespace {

// The scans' own DVI stack: frames are kept for the next scan.
dvi_frame scan_base;
// The current frame and its depth; geom_scan_base_frame sets both back to the bottom for a new
// scan.
dvi_frame *scan_top = &scan_base;
int scan_depth = 0;
int scan_vf_nesting = 0;

// Counts the macros being run. The destructor does the decrement, so the count is also right when
// geom_scan_stop throws out of a nested macro; a copy would decrement twice.
struct vf_level {
    vf_level() { ++scan_vf_nesting; }
    ~vf_level() { --scan_vf_nesting; }
    vf_level(const vf_level &) = delete;
    vf_level &operator=(const vf_level &) = delete;
};

// The default argument is evaluated where the function is called, so it names the caller's source
// file; a path such as src/dvi/geom-scan.cpp comes back as geom-scan.cpp.
const char *file_name(std::source_location where = std::source_location::current()) {
    const char *f = where.file_name();
    const char *slash = std::strrchr(f, '/');
    return slash ? slash + 1 : f;
}

int pixel_of(int32_t reg) { return reg_to_pixel(reg, 1); }

// The sum is formed in 64 bits and then wrapped, so a large advance does not overflow the 32-bit
// register.
void move_h(int64_t d) { currinf.pos.dvi_h = reg_wrap(currinf.pos.dvi_h + d); }

void scan_rule(int op, FILE *fp, geom_scan_info *info, double conv) {
    // The file holds the height first, then the width; both must be read even if the rule is not
    // reported, to keep the input in step.
    int32_t a = dvi_read_signed(fp, 4);
    int32_t b = dvi_read_signed(fp, 4);
    int32_t width = dvi_scaled(b, conv);
    int32_t height = dvi_scaled(a, conv);
    bool set = op == 132;
    // A text scan has no special_cb and its data is no geom_box_info, so it must not reach
    // geom_do_rule. The move below happens whether or not the rule was reported.
    if ((set ? a >= 0 : height >= 0) && width >= 0 && info->special_cb != nullptr)
        geom_do_rule(info, height, width);
    if (set)
        move_h(width);
}

void begin_scan_page(FILE *fp, geom_scan_info *info) {
    // Skips the rest of the begin-page command: ten 4-byte counters and the 4-byte pointer to the
    // previous page.
    dvi_skip(fp, 44);
    // 98304 is one and a half pixels in register units: an offset of 10 gives 655360 + 98304 =
    // 753664, or 11.5 pixels.
    currinf.pos.dvi_h = reg_wrap(static_cast<int64_t>(resource.xoffset_int) * 65536 + 98304);
    currinf.pos.dvi_v = reg_wrap(static_cast<int64_t>(resource.yoffset_int) * 65536 + 98304);
    currinf.pos.pixel_v = pixel_of(currinf.pos.dvi_v);
    currinf.pos.w = currinf.pos.x = currinf.pos.y = currinf.pos.z = 0;
    if (info->special_cb == nullptr)
        text_add_newline(static_cast<w_info *>(info->data));
}

void scan_special(int op, FILE *fp, geom_scan_info *info) {
    // Opcode 239 has a 1-byte length and 242 a 4-byte one.
    size_t length = dvi_read_unsigned(fp, op - 238);
    if (length == 0)
        return;
    // The text is read before the scan kind is tested, because a text scan too has to get past
    // these bytes.
    char *text = read_special(fp, length);
    if (info->special_cb == nullptr)
        return;
    if (geom_hooks.prescan_figure_bbox != nullptr)
        geom_hooks.prescan_figure_bbox(info, text, length);
    info->special_cb(info, text, length);
}

// The characters that a do-char routine has to report, and how.
enum class scan_kind { geometric, text };

// The glyph of a pixel font's character, read now when it has none yet;
// none when the font does not hold it.
glyph *pixel_glyph(font *f, uint32_t code) {
    // max_char belongs to the current font, so f must be currinf.font.
    if (code > max_char || code >= f->glyphs.size())
        return nullptr;
    glyph &g = f->glyphs[code];
    if (g.bitmap.bits.empty()) {
        // Address 0 or -1 marks a glyph the font does not define, so there is no raster to read.
        if (g.addr == 0 || g.addr == -1)
            return nullptr;
        read_glyph_bitmap(f, code);
    }
    return &g;
}

long report_glyph(glyph &g, uint32_t code, geom_scan_info *info, scan_kind kind) {
    // The hot spot lies on the current position. At pixel 100 with x = 2 and a width of 10, the
    // box runs from column 98 to 107, both included.
    int left = pixel_of(currinf.pos.dvi_h) - g.x;
    int top = currinf.pos.pixel_v - g.y;
    int right = left + static_cast<int>(g.bitmap.w) - 1;
    if (kind == scan_kind::geometric) {
        auto *boxes = static_cast<geom_box_info *>(info->data);
        boxes->box_cb(info, left, top, right, top + static_cast<int>(g.bitmap.h) - 1);
    } else {
        text_store_char(code, currinf, info, currinf.pos.pixel_v, top, left, right, g);
    }
    return g.dvi_adv;
}

long scan_vf_char(geom_do_char_proc do_char, FILE *fp, geom_scan_info *info, uint32_t code) {
    font *vf = currinf.font;
    if (code > max_char || code >= vf->vf_macros.size() || vf->vf_macros[code].pos == nullptr)
        return 0;
    const vf_macro m = vf->vf_macros[code];
    // An empty macro draws nothing but still has its advance.
    if (m.pos == m.end)
        return m.dvi_adv;
    check_vf_nesting(scan_vf_nesting, vf);
    vf_level level;
    vf_macro_call call(vf, m.pos, m.end);
    // The current top frame becomes the base for the macro's pops, and the font's own dimconv
    // replaces the factor of the calling level.
    geom_scan_part(do_char, fp, info, scan_top, vf->dimconv);
    call.leave();
    return m.dvi_adv;
}

// Gives currinf a routine that sets characters, for a font not met or not
// loaded yet; false: its characters are left blank. Out of the way of the
// characters of fonts in use.
[[gnu::noinline]] bool settle_set_char(set_char_proc p) {
    if (p == set_no_char) {
        // A macro starts with no font selected, so its characters fall to the virtual font's first
        // font. On a page outside a macro there is no such font and the character is left blank.
        font *first = currinf.virtual_font != nullptr ? currinf.virtual_font->vf_first_font : nullptr;
        if (first == nullptr)
            return false;
        currinf.font = first;
        max_char = first->max_char;
        currinf.set_char_p = first->set_char_p;
        return true;
    }
    if (p == load_n_set_char) {
        if (globals.ev.flags & EV_NEWDOC)
            return false;
        font *f = currinf.font;
        // A font that failed when it was defined has been reported then.
        if ((f->flags & FONT_LOADED) || !load_font(f, resource.t1lib)) {
            if (!(globals.ev.flags & EV_NEWDOC))
                std::fputs("geom_do_char: Character(s) will be left blank.\n", stderr);
            // The empty routine is stored in the font as well as in currinf, so that selecting the
            // font again neither retries the load nor repeats the message.
            f->set_char_p = set_empty_char;
            currinf.set_char_p = set_empty_char;
            return false;
        }
        max_char = f->max_char;
        currinf.set_char_p = f->set_char_p;
        return true;
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%s: Fatal error: currinf.set_char_p not a registered routine!\n",
                 globals.program_name.c_str());
    pemu_exit(1);
    std::exit(1);
}

// Dispatches on the current set-char routine. When settle_set_char has put a new routine in place,
// the loop looks again: a macro's first character may go from set_no_char to load_n_set_char to
// set_char, and is reported on the third pass.
long scan_char(FILE *fp, geom_scan_info *info, uint32_t code, scan_kind kind) {
    for (;;) {
        set_char_proc p = currinf.set_char_p;
        if (p == set_char) {
            glyph *g = pixel_glyph(currinf.font, code);
            return g != nullptr ? report_glyph(*g, code, info, kind) : 0;
        }
        if (p != nullptr && p == geom_hooks.t1_set_char && geom_hooks.load_t1_glyph != nullptr) {
            int status = 0;
            glyph *g = geom_hooks.load_t1_glyph(code, &status, kind == scan_kind::text);
            // Status -2 means the font now sets blank characters, so there is no pixel version to
            // turn to.
            if (status == -2)
                return 0;
            if (g == nullptr) // the font fell back to its pixel version
                g = pixel_glyph(currinf.font, code);
            return g != nullptr ? report_glyph(*g, code, info, kind) : 0;
        }
        if (p == set_vf_char)
            return scan_vf_char(kind == scan_kind::geometric ? geom_do_char : text_do_char, fp, info, code);
        if (p == set_empty_char || !settle_set_char(p))
            return 0;
    }
}

} // namespace

// geom_scan_part does not catch this, so a caller that runs that loop directly has to catch it
// itself.
void geom_scan_stop() { throw geom_scan_done{}; }

long geom_do_char(FILE *fp, geom_scan_info *info, uint32_t code) {
    return scan_char(fp, info, code, scan_kind::geometric);
}

long text_do_char(FILE *fp, geom_scan_info *info, uint32_t code) {
    return scan_char(fp, info, code, scan_kind::text);
}

dvi_frame *geom_scan_base_frame() {
    scan_top = &scan_base;
    scan_depth = 0;
    return &scan_base;
}

void geom_do_rule(geom_scan_info *info, int32_t height, int32_t width) {
    // Part of a pixel counts as a whole one: 98304 units (1.5 pixels) give 163839 / 65536 = 2 and
    // 65536 units give 1. A rule 2 pixels high with its bottom at row 200 thus has its top at 199.
    auto ceil_px = [](int64_t n) { return (n + 65535) / 65536; };
    int64_t left = pixel_of(currinf.pos.dvi_h);
    int64_t bottom = currinf.pos.pixel_v;
    int64_t top = bottom - ceil_px(height) + 1;
    int64_t right = left + ceil_px(width) - 1;
    auto *boxes = static_cast<geom_box_info *>(info->data);
    boxes->box_cb(info, static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                  static_cast<int>(bottom));
}

void geom_scan_part(geom_do_char_proc do_char, FILE *fp, geom_scan_info *info, dvi_frame *base, double conv) {
    // No font carries over from the calling level; characters met before a font selection go
    // through settle_set_char.
    currinf.font = nullptr;
    currinf.set_char_p = set_no_char;
    for (;;) {
        unsigned op = dvi_read_byte(fp);
        if (op <= 127) {
            move_h(do_char(fp, info, op));
            continue;
        }
        switch (op) {
        case 128: case 133: {
            // The character is reported at the position before the move; 128 then advances, while
            // 133 leaves the position alone.
            long adv = do_char(fp, info, dvi_read_unsigned(fp, 1));
            if (op == 128)
                move_h(adv);
            break;
        }
        case 129: case 134: {
            if (!resource.omega)
                dvi_fmt_error("%s:%d: draw_part: op-code %d only works with the \"-omega\" option", file_name(),
                              __LINE__, op);
            long adv = do_char(fp, info, dvi_read_unsigned(fp, 2));
            if (op == 129)
                move_h(adv);
            break;
        }
        case 132: case 137:
            scan_rule(static_cast<int>(op), fp, info, conv);
            break;
        case 138:
            break;
        case 139:
            begin_scan_page(fp, info);
            break;
        case 141:
            dvi_push(scan_top, scan_depth);
            break;
        case 142:
            // base is the frame this loop started from, so pops are checked against this level and
            // not against the whole stack.
            dvi_pop(scan_top, scan_depth, base);
            break;
        case 143: case 144: case 145: case 146: case 147: case 148: case 149: case 150: case 151:
        case 152: case 153: case 154: case 155: case 156: case 157: case 158: case 159: case 160:
        case 161: case 162: case 163: case 164: case 165: case 166: case 167: case 168: case 169: case 170:
            dvi_move(op, fp, conv, 1);
            break;
        case 235: case 236: case 237: case 238:
            // Opcodes 235 to 238 carry a font number of 1 to 4 bytes.
            change_font(dvi_read_unsigned(fp, static_cast<int>(op - 234)));
            break;
        case 239: case 240: case 241: case 242:
            scan_special(static_cast<int>(op), fp, info);
            break;
        case 243: case 244: case 245: case 246:
            // The scan defines no fonts: it uses the number tables as they stand and just steps
            // over the definition's bytes.
            dvi_skip_font_def(fp, op);
            break;
        default:
            if (op >= 171 && op <= 234) {
                // Opcodes 171 to 234 hold the font number themselves, 0 to 63.
                change_font(op - 171);
                break;
            }
            // EOP, and what drawing reports as errors, end the page here.
            return;
        }
    }
}

dvi_reading_state save_dvi_reading_state(FILE *) {
    dvi_reading_state s;
    s.state = currinf;
    // The current font's limit is kept outside currinf and must be saved along with it.
    s.max_char = max_char;
    s.macro_overrun = dvi_macro_overrun();
    // Inside a virtual-font macro currinf reads the macro: the drawing's
    // place in the file is in its DVI-level state.
    s.drawing = active_draw_state != nullptr;
    if (s.drawing)
        s.position = dvi_logical_position(*active_draw_state);
    return s;
}

void restore_dvi_reading_state(FILE *, const dvi_reading_state &saved) {
    currinf = saved.state;
    max_char = saved.max_char;
    dvi_set_macro_overrun(saved.macro_overrun);
    // The scan used the DVI buffer: the drawing refills it from its place.
    if (saved.drawing && active_draw_state != nullptr)
        dvi_resume_at(*active_draw_state, saved.position);
}

void geom_scan(geom_do_char_proc do_char, FILE *fp, geom_scan_info *info, int page) {
    // A geometric scan needs the pages up to the current one to have been prescanned; text scans
    // are exempt.
    if (info->special_cb != nullptr && scanned_page < current_page) {
        std::fprintf(stderr, "shouldn't happen: %d >= %d!\n", scanned_page, current_page);
        return;
    }
    if (fp == nullptr || page < 0 || page >= total_pages)
        return;
    // The state is put back by a destructor, so it is restored on a normal end, on geom_scan_done
    // and when another exception passes through.
    struct restorer {
        FILE *fp;
        dvi_reading_state saved;
        ~restorer() { restore_dvi_reading_state(fp, saved); }
    } guard{fp, save_dvi_reading_state(fp)};

    // The base-frame call below resets the scan stack, so a scan started from another scan's
    // callback must give the outer one its top and depth back.
    dvi_frame *saved_top = scan_top;
    int saved_depth = scan_depth;
    currinf.pos = dvi_position{};
    // The interrupted drawing may be inside a virtual font, with that font's number table in
    // currinf; a page needs the table of the DVI file.
    currinf.fnum_table = dvi_fnum_table;
    currinf.fnum_table_len = DVI_FNUM_TABLE_LEN;
    currinf.fnum_list = &dvi_fnum_list;
    currinf.virtual_font = nullptr;
    dvi_seek(fp, pageinfo_get_offset(page));
    try {
        geom_scan_part(do_char, fp, info, geom_scan_base_frame(), dimconv);
    } catch (const geom_scan_done &) {
    }
    scan_top = saved_top;
    scan_depth = saved_depth;
}
