// The DVI interpreter and page drawing.
#include "dvi/dvi-draw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <source_location>
#include <vector>

#include "base/messages.h"
#include "base/resources.h"
#include "dvi/color-change.h"
#include "dvi/colors.h"
#include "dvi/dvi-buffer.h"
#include "dvi/dvi-init.h"
#include "dvi/dvi-trace.h"
#include "dvi/font-files.h"
#include "dvi/glyph-draw.h"
#include "dvi/line-pixels.h"
#include "dvi/page-colors.h"
#include "dvi/page-index.h"
#include "dvi/prescan.h"
#include "dvi/ps-procs.h"

// True from the setup in draw_page until its drawing pass has ended, and only when the current
// window is the magnifier.
bool drawing_magnifier = false;
drawing_loop_procedures drawing_loop;
page_highlight_procedures highlight_procs;
// Null until draw_page or reset_after_abort points it at base_frame. Popped frames stay linked
// above it, and dvi_push takes them up again.
dvi_frame *dvi_stack_top = nullptr;

namespace {

// The floor of the stack at page level: dvi_pop refuses to go below it, and positions are saved in
// the frames above it.
dvi_frame base_frame;
int stack_depth = 0; // frames above the base frame in use
// How many virtual font macros are running inside one another; set_vf_char checks it before it
// starts one more.
int vf_nesting = 0;

// The place of a check, for the messages that name it.
struct place {
    const char *file;
    int line;
};
// The default argument is evaluated where here() is called, so the line is the caller's. The path
// is cut after its last slash: "dvi/dvi-draw.cpp" becomes "dvi-draw.cpp". The result points into
// the location's own string and owns nothing.
place here(std::source_location where = std::source_location::current()) {
    const char *f = where.file_name();
    const char *slash = std::strrchr(f, '/');
    return {slash ? slash + 1 : f, static_cast<int>(where.line())};
}

// A factor of zero or less counts as 1, because the result is used as a divisor.
int shrink() { return current_win.shrinkfactor > 0 ? current_win.shrinkfactor : 1; }

int32_t scaled(int32_t n, double conv) { return dvi_scaled(n, conv); }
int32_t wrap(int64_t v) { return reg_wrap(v); }
// The sum is formed in 64 bits and then brought back to register width, so a huge move in a
// damaged file wraps instead of overflowing a signed int.
void move_h(int64_t d) { currinf.pos.dvi_h = wrap(currinf.pos.dvi_h + d); }

// Polls only with a display: the off-screen renderer has no events to serve.
// What the page draws next goes on top of the PostScript it sent before.
void count_drawing_step() {
    if (ps_ink_pending && ps_page_procs.settle != nullptr)
        ps_page_procs.settle();
    // The off-screen step is also the fallback when there is a display but no interactive step has
    // been set.
    if (G_display != nullptr && drawing_loop.step != nullptr)
        drawing_loop.step();
    else if (drawing_loop.offscreen_step != nullptr)
        drawing_loop.offscreen_step();
}
// Without a display or a poll hook the answer is just the flags that are already raised.
unsigned poll_all_flags() {
    return G_display != nullptr && drawing_loop.poll != nullptr ? drawing_loop.poll(EV_NOWAIT) : globals.ev.flags;
}

// Used by prescan when there is no scan hook. Its true result ends nothing there, since prescan
// calls spcl_scan with stop_on_hit false.
bool pass_over_special(char *, size_t, void *) { return true; }

void record_link_box(int x, int y, int w, int h) {
    if (inside_link && link_hooks.record_position != nullptr)
        link_hooks.record_position(x, y, w, h);
}

// A quick test that may let a box through which only touches the low edge: with min_x 100, a box
// at x 90 of width 10 gives 100 >= 100. put_rule's exact cut then finds x0 = x1 = 100 and draws
// nothing. The 64-bit arguments keep x + w from overflowing.
bool meets_redraw_region(int64_t x, int64_t y, int64_t w, int64_t h) {
    const redraw_box &r = globals.redraw_region;
    return x < r.max_x && x + w >= r.min_x && y < r.max_y && y + h >= r.min_y;
}

// Handles op-codes 132, which moves right by the width afterwards, and 137, which leaves the
// position alone. The file gives the height first, then the width.
void draw_rule(int op, FILE *fp, double conv) {
    int32_t a = dvi_read_signed(fp, 4);
    int32_t b = dvi_read_signed(fp, 4);
    int32_t width = scaled(b, conv);
    int32_t height = scaled(a, conv);
    bool set = op == 132;
    // For 132 the unscaled height is tested, so a rule whose height scales down to 0 still shows;
    // put_rule makes it one pixel high. For 137 the scaled height must itself be positive.
    bool visible = set ? (a > 0 && width > 0) : (height > 0 && width > 0);
    if (visible) {
        int s = shrink();
        // One shrunken pixel in register units, where 65536 is one unshrunken pixel. Sizes are
        // rounded up to whole pixels: with s = 3 the unit is 196608, and a width of 200000 gives
        // (200000 + 196607) / 196608 = 2.
        int64_t unit = static_cast<int64_t>(s) * 65536;
        int64_t h = (std::max<int64_t>(height, 0) + unit - 1) / unit;
        int64_t w = (static_cast<int64_t>(width) + unit - 1) / unit;
        // The reference point is on the rule's bottom row, so the top is h - 1 rows higher:
        // pixel_v 50 and h 3 cover rows 48 to 50.
        put_rule(reg_to_pixel(currinf.pos.dvi_h, s), static_cast<int>(currinf.pos.pixel_v - h + 1),
                 static_cast<int>(w), static_cast<int>(h));
    }
    // The move is made even when nothing was visible, since the text that follows is placed by it.
    if (set)
        move_h(width);
}

void begin_page(FILE *fp) {
    // Skips the operands of the begin-of-page command: ten 4-byte counters and the 4-byte pointer
    // to the previous page.
    dvi_skip(fp, 44);
    int s = shrink();
    // One and a half shrunken pixels: with s = 4 this is 393216, where one shrunken pixel is
    // 262144. Both axes start that far in from the configured offset.
    int64_t half_steps = 3 * static_cast<int64_t>(s) * 32768;
    currinf.pos.dvi_h = wrap(static_cast<int64_t>(resource.xoffset_int) * 65536 + half_steps);
    currinf.pos.dvi_v = wrap(static_cast<int64_t>(resource.yoffset_int) * 65536 + half_steps);
    // pixel_v is derived from dvi_v and has to be set again whenever dvi_v changes; dvi_move does
    // the same.
    currinf.pos.pixel_v = reg_to_pixel(currinf.pos.dvi_v, s);
    currinf.pos.w = currinf.pos.x = currinf.pos.y = currinf.pos.z = 0;
}

void push_frame() { dvi_push(dvi_stack_top, stack_depth); }
void pop_frame(dvi_frame *base) { dvi_pop(dvi_stack_top, stack_depth, base); }

// True when the special stops the page here.
bool stops_at_pause(const char *text, size_t length, int *pauses) {
    if (!resource.pause || resource.pause_special == nullptr)
        return false;
    // The lengths are compared first, so the special must match as a whole and memcmp stays inside
    // both strings.
    if (length != std::strlen(resource.pause_special) || std::memcmp(text, resource.pause_special, length) != 0)
        return false;
    // Pauses already passed are counted and skipped: with a count of 2 the first two matches go by
    // and the third stops the page.
    return ++*pauses > globals.pause.count;
}

// The DVI-level reading state after a page drawing was given up.
void reset_after_abort() {
    // An exception can leave currinf in the middle of a macro. A virtual font left here would make
    // set_vf_char and set_no_char believe that they still run inside one.
    currinf.virtual_font = nullptr;
    dvi_seek(globals.dvi_file.bak_fp, 0);
    // The frames are not freed; the next page uses them again through dvi_push.
    dvi_stack_top = &base_frame;
    stack_depth = 0;
    vf_nesting = 0;
}

// Asks for the region of an abandoned drawing to be exposed again. It recognises the window by
// current_win, so it must run before draw_page clears current_win.win.
void requeue_redraw_region() {
    const redraw_box &r = globals.redraw_region;
    win_rec *w = nullptr;
    if (current_win.win == page_win.win)
        w = &page_win;
    else if (magnifier_win.win != 0 && current_win.win == magnifier_win.win)
        w = &magnifier_win;
    // A window that is neither the page nor the magnifier gets no new exposure, and neither does
    // an empty region.
    if (w == nullptr || r.max_x <= r.min_x || r.max_y <= r.min_y)
        return;
    // The region is kept in page coordinates and the exposure in window coordinates, hence the
    // subtraction of the window's base.
    expose_region_add(*w, r.min_x - current_win.base_x, r.min_y - current_win.base_y,
                      static_cast<unsigned>(r.max_x - r.min_x), static_cast<unsigned>(r.max_y - r.min_y));
}

// Keeps the drawing entry point armed for draw_abort while it runs.
struct abort_point {
    // A counter rather than a flag, so that nested entry points work. load_n_set_char throws
    // draw_abort only while it is above zero, when a handler is there to catch it.
    abort_point() { ++globals.ev.abort_depth; }
    ~abort_point() { --globals.ev.abort_depth; }
    abort_point(const abort_point &) = delete;
    abort_point &operator=(const abort_point &) = delete;
};

// Lowers the count on an exception too, so a macro that fails does not use up nesting levels for
// later ones.
struct vf_nesting_level {
    vf_nesting_level() { ++vf_nesting; }
    ~vf_nesting_level() { --vf_nesting; }
    vf_nesting_level(const vf_nesting_level &) = delete;
    vf_nesting_level &operator=(const vf_nesting_level &) = delete;
};

} // namespace

void put_rule(int x, int y, int w, int h) {
    // A size of 0 becomes 1, so a thin rule does not vanish at a large shrink factor.
    if (w == 0)
        w = 1;
    if (h == 0)
        h = 1;
    // Gets the whole box, not the cut one, because the box of a link is recorded from it.
    if (!begin_primitive(x, y, w, h))
        return;
    // Only the part inside the redraw region is sent: the rest is clipped
    // anyway, and the window system's coordinates are 16-bit.
    const redraw_box &r = globals.redraw_region;
    int64_t x0 = std::max<int64_t>(x, r.min_x), y0 = std::max<int64_t>(y, r.min_y);
    int64_t x1 = std::min<int64_t>(static_cast<int64_t>(x) + w, r.max_x);
    int64_t y1 = std::min<int64_t>(static_cast<int64_t>(y) + h, r.max_y);
    if (x1 <= x0 || y1 <= y0)
        return;
    // The colour is switched only when something is really sent, so colour changes between
    // invisible items cost nothing.
    if (fg_current != fg_active)
        do_color_change();
    page_target().fill_rule(static_cast<int>(x0 - current_win.base_x), static_cast<int>(y0 - current_win.base_y),
                            static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
}

// To be called before a primitive is drawn; false means that there is nothing to draw. The link
// box is recorded before the region test, so a partial redraw still collects the complete link
// area.
bool begin_primitive(int x, int y, int w, int h) {
    record_link_box(x, y, w, h);
    if (!meets_redraw_region(x, y, w, h))
        return false;
    count_drawing_step();
    return true;
}

// Takes window coordinates, unlike put_rule, put_line and put_point, which take page coordinates
// and subtract the window's base themselves.
void put_border(int x, int y, int w, int h, border_kind kind) { page_target().draw_border(x, y, w, h, kind); }

namespace {

// What an X request can name: lines are cut to it before they are sent
// (a longer one would wrap around and cross the page), at the same place
// whatever area is redrawn, so that the pixels do not depend on it.
constexpr int64_t x_coord_min = -32768, x_coord_max = 32767;

bool within_x_coords(int64_t v) { return v >= x_coord_min && v <= x_coord_max; }

// Cuts the line (x1, y1)-(x2, y2) to the coordinates of the X protocol;
// false when nothing of it is left.
bool cut_to_x_coords(int64_t &x1, int64_t &y1, int64_t &x2, int64_t &y2) {
    // The usual case returns the ends untouched, with no rounding through floating point.
    if (within_x_coords(x1) && within_x_coords(y1) && within_x_coords(x2) && within_x_coords(y2))
        return true;
    double dx = static_cast<double>(x2 - x1), dy = static_cast<double>(y2 - y1);
    // The part of the line that is kept, as fractions of the way from the first end (0) to the
    // second (1).
    double t0 = 0, t1 = 1;
    // Liang-Barsky: each edge bounds the parameter from one side.
    auto edge = [&](double p, double q) {
        // The line runs parallel to this edge, so it is kept or dropped whole, by the side it lies
        // on. A single point passes through here for all four edges.
        if (p == 0)
            return q >= 0;
        // With p below 0 the line enters at this edge, which raises t0; otherwise it leaves, which
        // lowers t1. Once t0 is past t1 nothing is left.
        double t = q / p;
        if (p < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        return t0 <= t1;
    };
    double lo = static_cast<double>(x_coord_min), hi = static_cast<double>(x_coord_max);
    // Example: (-40000, 0)-(40000, 0) has dx = 80000. The left edge gives t0 = -7232 / -80000 =
    // 0.0904, the right edge t1 = 72767 / 80000 = 0.9096, and both horizontal edges pass as
    // parallel. The ends become -32768 and 32767.
    if (!edge(-dx, static_cast<double>(x1) - lo) || !edge(dx, hi - static_cast<double>(x1)) ||
        !edge(-dy, static_cast<double>(y1) - lo) || !edge(dy, hi - static_cast<double>(y1)))
        return false;
    auto at = [&](int64_t v, double d, double t) {
        // The clamp catches a result that rounding has put just outside the range.
        return std::clamp<int64_t>(std::llround(static_cast<double>(v) + t * d), x_coord_min, x_coord_max);
    };
    // All four values are computed before any is stored, because each is measured from the old
    // first end.
    int64_t nx1 = at(x1, dx, t0), ny1 = at(y1, dy, t0), nx2 = at(x1, dx, t1), ny2 = at(y1, dy, t1);
    x1 = nx1, y1 = ny1, x2 = nx2, y2 = ny2;
    return true;
}

} // namespace

void put_line(int x1, int y1, int x2, int y2) {
    const redraw_box &r = globals.redraw_region;
    // Drops a line only when both ends are beyond the same side. A slanting line that misses a
    // corner of the region is still sent.
    if ((x1 >= r.max_x && x2 >= r.max_x) || (x1 < r.min_x && x2 < r.min_x) || (y1 >= r.max_y && y2 >= r.max_y) ||
        (y1 < r.min_y && y2 < r.min_y))
        return;
    count_drawing_step();
    if (fg_current != fg_active)
        do_color_change();
    // Widened before the subtraction, which could overflow an int for far-off ends.
    int64_t wx1 = static_cast<int64_t>(x1) - current_win.base_x, wy1 = static_cast<int64_t>(y1) - current_win.base_y;
    int64_t wx2 = static_cast<int64_t>(x2) - current_win.base_x, wy2 = static_cast<int64_t>(y2) - current_win.base_y;
    if (!cut_to_x_coords(wx1, wy1, wx2, wy2))
        return;
    page_target().draw_rule_line(static_cast<int>(wx1), static_cast<int>(wy1), static_cast<int>(wx2),
                                 static_cast<int>(wy2));
}

void put_point(int x, int y) {
    const redraw_box &r = globals.redraw_region;
    if (x < r.min_x || x >= r.max_x || y < r.min_y || y >= r.max_y)
        return;
    count_drawing_step();
    if (fg_current != fg_active)
        do_color_change();
    page_target().draw_rule_point(x - current_win.base_x, y - current_win.base_y);
}

namespace {
// The fields are in the order min_x, max_x, min_y, max_y. With these limits for_each_line_pixel
// has no region to cut the line to.
const redraw_box whole_plane = {std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                                std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
} // namespace

// Builds the line from boxes of one pixel through draw_border, so a target that can draw borders
// can draw highlight lines as well.
void draw_target::draw_line(int x1, int y1, int x2, int y2) {
    for_each_line_pixel(x1, y1, x2, y2, whole_plane,
                        [this](int x, int y) { draw_border(x, y, 1, 1, border_kind::highlight); });
}

// The same walk through fill_rule, so the line is made of the same ink as rules.
void draw_target::draw_rule_line(int x1, int y1, int x2, int y2) {
    for_each_line_pixel(x1, y1, x2, y2, whole_plane, [this](int x, int y) { fill_rule(x, y, 1, 1); });
}

// Looks the number up in the tables of the current level: the DVI file's own, or those of the
// virtual font whose macro is running. Low numbers index the array directly; the others are
// searched for in the list.
void change_font(unsigned long n) {
    font *f = nullptr;
    if (n < currinf.fnum_table_len)
        f = currinf.fnum_table[n];
    else if (currinf.fnum_list != nullptr)
        for (font_num_node *p = *currinf.fnum_list; p != nullptr; p = p->next)
            if (static_cast<unsigned long>(p->tex_number) == n) {
                f = p->font;
                break;
            }
    // An empty slot in the array ends here as well; the list is not tried for a number within the
    // array's length.
    if (f == nullptr)
        pemu_fatal("Non-existent font number %ld", static_cast<long>(n));
    if (f->set_char_p == nullptr)
        pemu_fatal("No procedure to set font %ld, %s", static_cast<long>(n), f->name.c_str());
    // The font, max_char and set_char_p belong together: the last two are copies of the font's
    // values, and set_char relies on them matching currinf.font.
    currinf.font = f;
    max_char = f->max_char;
    currinf.set_char_p = f->set_char_p;
}

// nesting is the number of macros already running, so the call must come before the level is
// raised.
void check_vf_nesting(int nesting, const font *vf) {
    if (nesting >= MAX_VF_NESTING)
        pemu_fatal("Virtual font %s nests its characters more than %d deep (does it call itself?)",
                   vf->name.c_str(), MAX_VF_NESTING);
}

// Saves the caller's reading state and turns the reader to the macro's bytes from start up to end.
// The four movement registers start at zero, but dvi_h and dvi_v are kept, so the macro draws at
// the caller's current point. The font tables become those of the virtual font.
vf_macro_call::vf_macro_call(font *vf, const uint8_t *start, const uint8_t *end)
    : saved(currinf), saved_max_char(max_char), saved_overrun(dvi_macro_overrun()) {
    currinf.pos.w = currinf.pos.x = currinf.pos.y = currinf.pos.z = 0;
    currinf.fnum_table = vf->vf_fonts;
    currinf.fnum_table_len = VF_FNUM_TABLE_LEN;
    currinf.fnum_list = &vf->vf_fonts_more;
    currinf.buf_pos = start;
    currinf.buf_end = end;
    currinf.virtual_font = vf;
    // Counting starts at zero for each macro, as set_vf_char checks afterwards that exactly one
    // read went past the end.
    dvi_set_macro_overrun(0);
}

// Brings back the whole state, position included, so whatever the macro moved is undone and the
// caller advances by the character's width alone.
void vf_macro_call::leave() {
    currinf = saved;
    max_char = saved_max_char;
    dvi_set_macro_overrun(saved_overrun);
}

void dvi_push(dvi_frame *&top, int &depth) {
    if (depth >= MAX_DVI_STACK_DEPTH)
        dvi_fmt_error("%s:%d: draw_part: more than %d PUSHes", here().file, here().line, MAX_DVI_STACK_DEPTH);
    // A frame is allocated the first time this depth is reached and then stays linked, so later
    // pushes to the same depth allocate nothing.
    if (top->next == nullptr) {
        top->next = new dvi_frame;
        top->next->prev = top;
    }
    top = top->next;
    ++depth;
    top->pos = currinf.pos;
}

// base is the top of the stack as it was when draw_part began. A macro therefore cannot pop frames
// that its caller pushed.
void dvi_pop(dvi_frame *&top, int &depth, const dvi_frame *base) {
    if (top == base)
        dvi_fmt_error("%s:%d: draw_part: more POPs than PUSHes", here().file, here().line);
    currinf.pos = top->pos;
    top = top->prev;
    --depth;
}

// Carries out the movement op-codes 143 to 170. The operand's size in bytes follows from the
// op-code: 143 to 146 read 1 to 4 bytes, and in the register groups the first code reads none and
// repeats the stored distance.
void dvi_move(unsigned op, FILE *fp, double conv, int s) {
    auto move_h_by = [](int64_t d) { currinf.pos.dvi_h = reg_wrap(currinf.pos.dvi_h + d); };
    // pixel_v is worked out from the full dvi_v each time instead of being moved by rounded steps,
    // so rounding errors do not add up down the page.
    auto move_v_by = [s](int64_t d) {
        currinf.pos.dvi_v = reg_wrap(currinf.pos.dvi_v + d);
        currinf.pos.pixel_v = reg_to_pixel(currinf.pos.dvi_v, s);
    };
    switch (op) {
    case 143: case 144: case 145: case 146:
        move_h_by(dvi_scaled(dvi_read_signed(fp, static_cast<int>(op - 142)), conv));
        break;
    case 147: case 148: case 149: case 150: case 151:
        // For example, 149 reads 2 bytes, stores the scaled distance in w and moves by it; a later
        // 147 moves by the same w again. The register holds the scaled value, so repeating it
        // needs no conversion.
        if (op != 147)
            currinf.pos.w = dvi_scaled(dvi_read_signed(fp, static_cast<int>(op - 147)), conv);
        move_h_by(currinf.pos.w);
        break;
    case 152: case 153: case 154: case 155: case 156:
        if (op != 152)
            currinf.pos.x = dvi_scaled(dvi_read_signed(fp, static_cast<int>(op - 152)), conv);
        move_h_by(currinf.pos.x);
        break;
    case 157: case 158: case 159: case 160:
        move_v_by(dvi_scaled(dvi_read_signed(fp, static_cast<int>(op - 156)), conv));
        break;
    case 161: case 162: case 163: case 164: case 165:
        if (op != 161)
            currinf.pos.y = dvi_scaled(dvi_read_signed(fp, static_cast<int>(op - 161)), conv);
        move_v_by(currinf.pos.y);
        break;
    case 166: case 167: case 168: case 169: case 170:
        if (op != 166)
            currinf.pos.z = dvi_scaled(dvi_read_signed(fp, static_cast<int>(op - 166)), conv);
        move_v_by(currinf.pos.z);
        break;
    default:
        break;
    }
}

// The interpreter loop, used for a page by draw_page and for each macro by set_vf_char, which
// calls it recursively. conv scales the distances of the level being read. It returns at end of
// page or at a pause; faults in the data go to dvi_fmt_error.
void draw_part(FILE *fp, dvi_frame *base, double conv) {
    globals.pause.active = false;
    int pauses = 0;
    // No font is selected at the start of a page or macro. A character that comes before any font
    // change reaches set_no_char, which decides what happens.
    currinf.font = nullptr;
    currinf.set_char_p = set_no_char;
    for (;;) {
        unsigned op = dvi_read_byte(fp);
        if (debugging(DBG_DVI))
            print_dvi(op);
        if (op <= 127) {
            // The character procedure draws and returns the advance; moving is left to this loop,
            // so that the codes that put a character without moving can share the procedure.
            move_h(currinf.set_char_p(op));
            continue;
        }
        switch (op) {
        case 128: case 133: {
            long adv = currinf.set_char_p(dvi_read_unsigned(fp, 1));
            if (op == 128)
                move_h(adv);
            break;
        }
        case 129: case 134: {
            if (!resource.omega)
                dvi_fmt_error("%s:%d: draw_part: op-code %d only works with the \"-omega\" option", here().file,
                              here().line, op);
            long adv = currinf.set_char_p(dvi_read_unsigned(fp, 2));
            if (op == 129)
                move_h(adv);
            break;
        }
        case 132: case 137:
            draw_rule(static_cast<int>(op), fp, conv);
            break;
        case 138:
            break;
        case 139:
            begin_page(fp);
            break;
        case 140:
            // Compared with base and not with base_frame, since a macro may begin while the caller
            // has frames pushed.
            if (dvi_stack_top != base)
                dvi_fmt_error("%s:%d: draw_part: stack not empty at EOP", here().file, here().line);
            return;
        case 141:
            push_frame();
            break;
        case 142:
            pop_frame(base);
            break;
        case 143: case 144: case 145: case 146: case 147: case 148: case 149: case 150: case 151:
        case 152: case 153: case 154: case 155: case 156: case 157: case 158: case 159: case 160:
        case 161: case 162: case 163: case 164: case 165: case 166: case 167: case 168: case 169: case 170:
            dvi_move(op, fp, conv, shrink());
            break;
        case 235: case 236: case 237: case 238:
            // 235 to 238 carry a font number of 1 to 4 bytes, while 171 to 234 in the default
            // branch name fonts 0 to 63 directly.
            change_font(dvi_read_unsigned(fp, static_cast<int>(op - 234)));
            break;
        case 239: case 240: case 241: case 242: {
            size_t length = dvi_read_unsigned(fp, static_cast<int>(op - 238));
            if (length == 0)
                break;
            char *text = read_special(fp, length);
            // Tested before the special is handed on, so the one that stops the page is not drawn;
            // one that was already passed goes to the hook like any other. Stopping may leave
            // frames pushed, which draw_page clears when it next starts.
            if (stops_at_pause(text, length, &pauses)) {
                globals.pause.active = true;
                return;
            }
            if (special_procs.draw != nullptr)
                special_procs.draw(text, length);
            break;
        }
        case 243: case 244: case 245: case 246:
            // Definitions are only stepped over here; change_font uses the tables already set in
            // currinf.
            dvi_skip_font_def(fp, op);
            break;
        case 247: case 248: case 249: case 250: case 251:
            dvi_fmt_error("%s:%d: draw_part: shouldn't happen: %s encountered", here().file, here().line,
                          dvi_opcode_name(op));
        default:
            if (op >= 171 && op <= 234) {
                change_font(op - 171);
                break;
            }
            dvi_fmt_error("%s:%d: draw_part: unknown op-code %d", here().file, here().line, op);
        }
    }
}

// Fetches one glyph on first use. The font file is reopened and positioned here because the reader
// starts from the current place in the file.
void read_glyph_bitmap(font *f, uint32_t code) {
    reopen_font_file(f);
    if (std::fseek(f->file.fp, f->glyphs[code].addr, SEEK_SET) != 0)
        pemu_fatal("Cannot seek to character %d in font file %s", static_cast<int>(code), f->file.path.c_str());
    f->read_char_p(f, code);
    // Where the font has its own width for this code, that width, scaled by dimconv, replaces the
    // advance left by the reader.
    if (code < f->own_widths.size())
        f->glyphs[code].dvi_adv = static_cast<long>(f->dimconv * static_cast<double>(f->own_widths[code]));
    if (debugging(DBG_BITMAP))
        print_char(code, f->glyphs[code]);
    touch_font(f);
}

long set_char(uint32_t code) {
    font *f = currinf.font;
    // The table is indexed by code just below, so a code above max_char goes through realloc_font
    // first.
    if (code > max_char)
        realloc_font(f, code);
    glyph &g = f->glyphs[code];
    // Without a bitmap, addr tells the state: 0 is a character not defined, -1 one already dealt
    // with, and anything else its place in the font file. Setting -1 keeps the warning to one per
    // character.
    if (g.bitmap.bits.empty()) {
        if (g.addr == 0) {
            if (!resource.hush_chars)
                pemu_warning("Character %d not defined in font %s", static_cast<int>(code), f->name.c_str());
            g.addr = -1;
            return 0;
        }
        if (g.addr == -1)
            return 0;
        read_glyph_bitmap(f, code);
    }
    put_glyph(g, reg_to_pixel(currinf.pos.dvi_h, shrink()), currinf.pos.pixel_v, shrink());
    return g.dvi_adv;
}

// The procedure of a font that is not loaded yet. The first character loads it and is then passed
// on to the procedure that the loaded font has chosen.
long load_n_set_char(uint32_t code) {
    font *f = currinf.font;
    // A font that failed when it was defined has been reported then.
    if (!(f->flags & FONT_LOADED) && load_font(f, resource.t1lib)) {
        // Loading can change both values, so the copies made by change_font are refreshed before
        // the character is passed on.
        max_char = f->max_char;
        currinf.set_char_p = f->set_char_p;
        return currinf.set_char_p(code);
    }
    // Loading failed while a new document was asked for: the whole drawing is given up, but only
    // if an entry point is armed to catch the exception.
    if ((globals.ev.flags & EV_NEWDOC) && globals.ev.abort_depth > 0)
        throw draw_abort{};
    pemu_warning("load_n_set_char: Character(s) will be left blank.");
    // Set in the font for later font changes and in currinf for the rest of this run, so the load
    // is not tried again for each character.
    f->set_char_p = set_empty_char;
    currinf.set_char_p = set_empty_char;
    return 0;
}

long set_empty_char(uint32_t) { return 0; }

long set_no_char(uint32_t code) {
    // A macro may set characters without choosing a font; it then gets the virtual font's first
    // one, selected just as change_font would do it. At page level there is no such default, and
    // the character is an error.
    if (currinf.virtual_font != nullptr && currinf.virtual_font->vf_first_font != nullptr) {
        font *f = currinf.virtual_font->vf_first_font;
        currinf.font = f;
        max_char = f->max_char;
        currinf.set_char_p = f->set_char_p;
        return currinf.set_char_p(code);
    }
    dvi_fmt_error("set_no_char: attempt to set character of unknown font");
}

// Draws a character by running its macro through draw_part, on the same frame stack but with the
// virtual font's tables and scale.
long set_vf_char(uint32_t code) {
    font *vf = currinf.font;
    if (code > max_char)
        realloc_virtual_font(vf, code);
    vf_macro &m = vf->vf_macros[code];
    if (m.pos == nullptr) {
        static const uint8_t no_bytes[1] = {0};
        if (!resource.hush_chars)
            pemu_warning("Character %d not defined in font %s", static_cast<int>(code), vf->name.c_str());
        // Marks the character with an empty macro, so the next use returns at the start == end
        // test without another warning. The byte is static because the table keeps pointing to it.
        m.pos = m.end = no_bytes;
        return 0;
    }
    // The macro may redefine this very table (a font that calls itself), so
    // nothing of the entry is used after it ran.
    const uint8_t *start = m.pos, *end = m.end;
    long advance = m.dvi_adv;
    if (start == end)
        return advance;
    check_vf_nesting(vf_nesting, vf);
    vf_nesting_level level;
    // Must be read before vf_macro_call sets virtual_font, after which every level would look
    // nested.
    bool at_dvi_level = currinf.virtual_font == nullptr;
    vf_macro_call call(vf, start, end);
    // While the outermost macro runs, active_draw_state shows the saved page-level state and not
    // the macro's. Nested macros leave it alone.
    if (at_dvi_level)
        active_draw_state = &call.saved;
    draw_part(globals.dvi_file.bak_fp, dvi_stack_top, vf->dimconv);
    // A complete macro has used up its bytes and made exactly one read past them, the one that
    // ended draw_part. Anything else means that a command was cut short or that the macro stopped
    // early.
    if (currinf.buf_pos != currinf.buf_end || dvi_macro_overrun() != 1)
        dvi_fmt_error("virtual character macro does not end correctly");
    call.leave();
    if (at_dvi_level)
        active_draw_state = &currinf;
    return advance;
}

// Pages whose format error has been reported since the file was loaded:
// the report's popup exposes the page, and each redraw meets the fault again.
namespace {
std::vector<bool> reported_pages;
} // namespace

void report_page_error(int page, const dvi_page_error &e) {
    // A negative page number has no entry in the list, so its error counts as a first one each
    // time.
    bool first = true;
    if (page >= 0) {
        if (reported_pages.size() <= static_cast<size_t>(page))
            reported_pages.resize(static_cast<size_t>(page) + 1);
        first = !reported_pages[static_cast<size_t>(page)];
        reported_pages[static_cast<size_t>(page)] = true;
    }
    // The hook hears of every occurrence and is told whether it is the first; the message on
    // stderr appears only once per page.
    if (drawing_loop.page_error != nullptr)
        drawing_loop.page_error(page, e.message, first);
    else if (first)
        std::fprintf(stderr, "%s: %s\n", globals.program_name.c_str(), e.message.c_str());
}

namespace {

// A drawing pass of the page target, ended however draw_page is left, so
// that what was drawn reaches the window before anything else draws there.
struct target_pass {
    explicit target_pass(const redraw_box &box) { page_target().begin_pass(box); }
    ~target_pass() { page_target().flush(); }
    target_pass(const target_pass &) = delete;
    target_pass &operator=(const target_pass &) = delete;
};

} // namespace

// Called by draw_page for the main window only, inside the drawing pass, after the page's
// contents.
void (*draw_page_overlay)() = nullptr;
page_selection_procedures selection_procs;

// After this, an error on any page counts as new again.
void forget_page_errors() { reported_pages.clear(); }

// Draws the current page into current_win within the redraw region. Old marks are erased, the page
// is interpreted inside a target pass, and the pass is sent to the window. Then PostScript is
// finished and the link, highlight and selection marks go on top, so these steps cannot be
// reordered. An abort or a format error ends the interpretation but not the steps after it.
void draw_page() {
    FILE *fp = globals.dvi_file.bak_fp;
    if (dvi_file_changed() || fp == nullptr) {
        hand_over_page_window(); // a window cleared for this page shows it cleared
        return;
    }
    int s = shrink();
    start_page_colors();
    const redraw_box &r = globals.redraw_region;
    // The region moved from page to window coordinates, as the target expects for its pass and its
    // clip.
    redraw_box window_box = {r.min_x - current_win.base_x, r.max_x - current_win.base_x,
                             r.min_y - current_win.base_y, r.max_y - current_win.base_y};
    bool main_window = current_win.win == page_win.win;
    // Lines and frames reach past the region straight to the window: in the
    // magnifier as in the page window, they must stop at the region.
    bool clipped = main_window || (magnifier_win.win != 0 && current_win.win == magnifier_win.win);
    bool given_up = false;
    if (main_window && selection_procs.erase != nullptr)
        selection_procs.erase();
    {
        target_pass pass(window_box);
        // The frame too is only redrawn where the region is.
        if (clipped)
            page_target().set_clip(window_box);
        int page_w = pageinfo_get_page_width(current_page), page_h = pageinfo_get_page_height(current_page);
        // The size is rounded up to shrunken pixels, plus one for the frame on each side: a width
        // of 1000 at s = 3 gives 1002 / 3 + 2 = 336.
        put_border(-current_win.base_x, -current_win.base_y, (page_w + s - 1) / s + 2, (page_h + s - 1) / s + 2,
                   border_kind::highlight);

        // Starts from a clean state, so no font, register or virtual font of an earlier drawing
        // carries over.
        currinf = draw_state{};
        currinf.fnum_table = dvi_fnum_table;
        currinf.fnum_table_len = DVI_FNUM_TABLE_LEN;
        currinf.fnum_list = &dvi_fnum_list;
        // Equal pointers make an empty buffer, so reading starts with the bytes at the page's
        // offset.
        currinf.buf_pos = currinf.buf_end = dvi_buffer;
        dvi_seek(fp, pageinfo_get_offset(current_page));
        active_draw_state = &currinf;

        drawing_magnifier = magnifier_win.win != 0 && current_win.win == magnifier_win.win;
        inside_link = false;
        // Link areas are those of the main window: a drawing elsewhere
        // leaves them as they are.
        if (main_window && link_hooks.begin_page != nullptr)
            link_hooks.begin_page(current_page);
        if (special_procs.begin_page != nullptr)
            special_procs.begin_page();
        if (ps_page_procs.begin != nullptr)
            ps_page_procs.begin();
        try {
            abort_point armed;
            page_error_point faults_end_the_page(drawing_loop.page_error != nullptr);
            if (highlight_procs.on_page != nullptr && highlight_procs.on_page(current_page))
                highlight_procs.erase();
            // Reset for each page, because a page that stopped at a pause may have left frames
            // pushed.
            dvi_stack_top = &base_frame;
            stack_depth = 0;
            draw_part(fp, &base_frame, dimconv);
        } catch (const draw_abort &) {
            reset_after_abort();
            // The part left undrawn is asked for again; given_up keeps the page from being
            // announced as drawn below.
            requeue_redraw_region();
            given_up = true;
            psp.interrupt();
            ps_on_page = false;
            globals.ev.flags &= ~EV_MAG_GONE;
        } catch (const dvi_page_error &e) {
            // What was drawn stays; drawing it again would meet the same fault.
            reset_after_abort();
            report_page_error(current_page, e);
        }
        if (main_window && draw_page_overlay != nullptr) {
            // Over the page's PostScript, which has drawn straight into the window.
            if (ps_ink_pending)
                psp.endpage();
            draw_page_overlay();
        }
    }
    drawing_magnifier = false;
    active_draw_state = nullptr;
    inside_link = false;
    // The page's PostScript is drawn first: the marks go over it, straight
    // into the window, over what the pass has sent.
    psp.endpage();
    if (main_window && link_hooks.page_drawn != nullptr)
        link_hooks.page_drawn();
    if (ps_page_procs.end != nullptr)
        ps_page_procs.end(main_window);
    if (highlight_procs.on_page != nullptr && highlight_procs.on_page(current_page))
        highlight_procs.redraw();
    if (main_window && selection_procs.redraw != nullptr)
        selection_procs.redraw();
    // The clip outlives the pass so that the marks drawn after it stop at the region too.
    if (clipped)
        page_target().clear_clip();
    // Only now is the window as the page looks: ghostscript has answered
    // and the marks are on it. Scripts that look at the window wait for it.
    if (main_window && !given_up)
        debug_line(DBG_FILES, "draw_page: page %d drawn", current_page);
    // Ends the drawing for this window. Code that compares current_win.win with a window, such as
    // requeue_redraw_region, has to run before this.
    current_win.win = 0;
}

// Walks a page's commands without drawing and hands each special that is not empty to the
// callback. It returns true as soon as the callback does so with stop_on_hit set, leaving fp just
// after that special, and false at end of page.
bool spcl_scan(special_callback cb, void *data, bool stop_on_hit, FILE *fp) {
    for (;;) {
        unsigned op = dvi_read_byte(fp);
        uint8_t param = dvi_opcode_param_table[op];
        // Table values below DVI_PARAM_SHOULDNT are plain operand lengths in bytes; the rest mark
        // op-codes that need a case of their own.
        if (param < DVI_PARAM_SHOULDNT) {
            dvi_skip(fp, param);
            continue;
        }
        switch (param) {
        case DVI_PARAM_EOP:
            return false;
        case DVI_PARAM_FNTDEF:
            dvi_skip_font_def(fp, op);
            break;
        case DVI_PARAM_XXX: {
            size_t length = dvi_read_unsigned(fp, static_cast<int>(op - 238));
            if (length > 0) {
                char *text = read_special(fp, length);
                if (cb(text, length, data) && stop_on_hit)
                    return true;
            }
            break;
        }
        case DVI_PARAM_SHOULDNT:
            dvi_fmt_error("spcl_scan: shouldn't happen: %s encountered", dvi_opcode_name(op));
        default:
            // An unknown code ends only the page when a caller catches page errors; otherwise it
            // is fatal.
            if (page_errors_caught())
                dvi_fmt_error("unknown op-code %d", op);
            pemu_fatal("unknown op-code %d", op);
        }
    }
}

// Scans the pages after scanned_page, in order, up to the current one. Order matters because
// sizes, open links and colours carry over from one page to the next. scanned_page moves only when
// a page is done, so an interrupted page is scanned again at the next call.
void prescan(FILE *fp) {
    if (fp == nullptr)
        return;
    abort_point armed;
    while (current_page > scanned_page) {
        int p = scanned_page + 1;
        // Sizes are taken from the page before: page 5 starts with those of page 4. Page 0 has
        // none before it and uses the entry at index total_pages.
        int from = p > 0 ? p - 1 : total_pages;
        pageinfo_set_page_width(p, pageinfo_get_page_width(from));
        pageinfo_set_page_height(p, pageinfo_get_page_height(from));
        pageinfo_set_window_width(p, pageinfo_get_window_width(from));
        pageinfo_set_window_height(p, pageinfo_get_window_height(from));
        if (poll_all_flags() & EV_GE_NEWPAGE)
            return;
        dvi_seek(fp, pageinfo_get_offset(p));
        prescan_info info;
        info.page = p;
        // Saved before the scan so that an abort can put the link state back.
        if (link_hooks.prescan_save != nullptr) {
            link_hooks.prescan_save();
            link_hooks.prescan_reset_anchor_count();
        }
        try {
            page_error_point faults_end_the_page(drawing_loop.page_error != nullptr);
            special_callback scan = special_procs.scan != nullptr ? special_procs.scan : pass_over_special;
            int depth = link_hooks.prescan_get_depth != nullptr ? link_hooks.prescan_get_depth() : 0;
            spcl_scan(scan, &info, false, fp);
            if (link_hooks.prescan_get_depth != nullptr) {
                int now = link_hooks.prescan_get_depth();
                // Example: depth 0 before and 1 after means that a link was opened here and not
                // closed, so the page is read twice. With 1 before and 1 after there is no second
                // pass, and the link data of the page before is copied.
                if (now > depth) {
                    // A link opened on the page is still open at its end: the
                    // second pass records its target for the next page.
                    info.anchor = link_hooks.prescan_top(now);
                    info.pass = 1;
                    dvi_seek(fp, pageinfo_get_offset(p));
                    // Emptied first, since the second pass meets the same link openings again and
                    // would stack them twice.
                    link_hooks.prescan_reset_stack();
                    spcl_scan(scan, &info, false, fp);
                } else if (now > 0 && p > 0) {
                    link_hooks.prescan_copy_page(p - 1, p);
                }
            }
        } catch (const draw_abort &) {
            if (link_hooks.prescan_restore != nullptr)
                link_hooks.prescan_restore(p);
            reset_after_abort();
            psp.interrupt();
            globals.ev.flags &= ~EV_MAG_GONE;
            return;
        } catch (const dvi_page_error &e) {
            // The page counts as scanned as far as it goes.
            reset_after_abort();
            report_page_error(p, e);
        }
        // The request may have come up during the scan. Leaving before scanned_page is moved means
        // that this page will be scanned again.
        if (globals.ev.flags & EV_GE_NEWPAGE)
            return;
        scanned_page = p;
        // The guard keeps a page's colours from being recorded again if it is scanned a second
        // time.
        if (color_scan_page < p) {
            set_page_colors();
            color_scan_page = p;
        }
        if (header_scan_page < p)
            header_scan_page = p;
    }
    // Reached only when no page is left to scan; the early returns above skip it because more
    // headers may still follow.
    if (!(globals.ev.flags & EV_GE_NEWPAGE))
        psp.endheader();
}
