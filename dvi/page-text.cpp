// Page text extraction.
#include "dvi/page-text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "base/messages.h"
#include "base/unicode.h"
#include "dvi/dvi-draw.h"
#include "dvi/dvi-init.h"
#include "dvi/font-encodings.h"
#include "dvi/glyph-names.h"
#include "dvi/page-index.h"
#include "dvi/tfm.h"

// Turns the glyphs of a page scan into text, one text_store_char call per character in the order
// the scan meets them. Each call compares the character with what st kept of the one before to
// decide on a line break, a space or a joined accent, then appends the character's text and, in a
// match pass, extends boxes. The text of codes up to 255 is cached in tables on the font. Passes
// with a trace also note their decisions, which the replay functions apply later without a scan.
// st and the cached gap rules are static, so two scans cannot be interleaved.
text_t1_hooks text_t1;

namespace {

// What the previous character of the page left behind.
struct extraction_state {
    int32_t last_dvi_h1 = 0; // its h
    int64_t last_dvi_h2 = 0; // its h plus its advance
    int last_pxl_v = 0;      // its baseline
    int last_x2 = 0;         // its right column
    // Zero also when the previous glyph was unknown; no accent is joined to it then.
    uint32_t last_unicode = 0;
    bool need_newline = false; // selection: a line ended inside the rectangle
    // Set once a character has been taken and cleared at a line end inside the rectangle; a space
    // is only added while it is set.
    bool text_selected = false;
    int line_middle = 0;       // selection: the row that decides for the whole line
};

extraction_state st;
int last_page = 0;
bool reset_requested = false;

// The font's size as the gap rules measure it: dimconv × scale in 1/65536
// pixel, divided by 2^19, without overflowing on a hostile scale.
int64_t size_unit(const font *f) {
    double product = std::trunc(dimconv * static_cast<double>(f->scale));
    // Written as a negated comparison so that a NaN product lands here too; converting it to an
    // integer would be undefined.
    if (!(product > std::numeric_limits<int32_t>::min()))
        product = std::numeric_limits<int32_t>::min();
    if (product > std::numeric_limits<int32_t>::max())
        product = std::numeric_limits<int32_t>::max();
    return static_cast<int64_t>(product) >> 19;
}

void append(w_info *w, const char *text) { w->txt_buf += text; }

void start_page(w_info *w) {
    // The cleared state makes the next character a line start, so nothing from the page before can
    // cause a space, a line break or a joined accent.
    st = extraction_state{};
    last_page = current_page;
    w->bboxes_idx = 0;
    // The selection rectangle is the caller's, not a box to collect.
    if (!w->select_in_box)
        reset_bboxes(w);
    reset_requested = false;
}

const bbox &selection(const w_info *w) {
    // An empty box has its left side at INT_MAX, so without a rectangle no character counts as
    // selected.
    static const bbox none;
    return w->bboxes.empty() ? none : w->bboxes[0];
}

// Pixels from the baseline up to the font's x-height; 0 when its metrics
// do not say.
int x_height_pixels(font *f) {
    // A negative x_height means not looked up yet. A failed lookup is stored as 0, so the metrics
    // are asked for once per font.
    if (f->x_height < 0) {
        long fix_word = 0;
        double regs = tfm_x_height(f->name.c_str(), &fix_word)
                          ? std::trunc(f->dimconv * static_cast<double>(fix_word)) / 65536.0
                          : 0.0;
        f->x_height = regs > 0 && regs < std::numeric_limits<int16_t>::max() ? static_cast<int>(regs) : 0;
    }
    return f->x_height;
}

// Half-way between the baseline and the x-height of the line's first
// character: where a rectangle that cuts the line through its letters
// decides for all of them at once. Without the font's metrics, the middle
// of that character stands in.
int line_middle(font *f, int baseline, int top, int height) {
    int x_height = x_height_pixels(f);
    // With the baseline at row 100 and an x-height of 21 the deciding row is 90.
    if (x_height > 0)
        return baseline - x_height / 2;
    return static_cast<int>(std::trunc(top + 0.5 * height));
}

// In the selection when its horizontal centre lies between the
// rectangle's sides and its line's middle between top and bottom.
bool selected(int x, int width, int middle, const bbox &box) {
    int cx = static_cast<int>(std::trunc(x + 0.5 * width));
    return box.left <= cx && cx <= box.right && box.top <= middle && middle <= box.bottom;
}

} // namespace

// Only raises a flag: the record to clear is known when the next character arrives, and start_page
// does the work then.
void reset_text_extraction() { reset_requested = true; }

void reset_bboxes(w_info *w) {
    for (bbox &b : w->bboxes)
        b = bbox{};
}

void reset_current_bbox(w_info *w) {
    if (w->bboxes_idx < w->bboxes.size())
        w->bboxes[w->bboxes_idx] = bbox{};
}

void new_bbox(w_info *w) {
    ++w->bboxes_idx;
    // Boxes are added 32 at a time, so the vector is usually longer than the number of boxes in
    // use; the spare ones stay empty.
    if (w->bboxes_idx >= w->bboxes.size())
        w->bboxes.resize(w->bboxes.size() + 32);
}

void extend_bbox(w_info *w, int x, int y, int width, int height) {
    while (w->bboxes_idx >= w->bboxes.size())
        w->bboxes.resize(w->bboxes.size() + 32);
    // An empty box takes over the first rectangle, since its left and top are INT_MAX and its
    // right and bottom 0: x 10, y 20, width 5, height 8 gives 10, 20, 15, 28.
    bbox &b = w->bboxes[w->bboxes_idx];
    int64_t x2 = static_cast<int64_t>(x) + width, y2 = static_cast<int64_t>(y) + height;
    if (x < b.left)
        b.left = x;
    if (y < b.top)
        b.top = y;
    if (x2 > b.right)
        b.right = static_cast<int>(x2);
    if (y2 > b.bottom)
        b.bottom = static_cast<int>(y2);
}

void text_delete_last_char(w_info *w) {
    std::string &t = w->txt_buf;
    // Continuation bytes of a UTF-8 sequence go first, then the lead byte below: for C3 A9 the
    // loop drops A9 and the last pop_back drops C3.
    while (!t.empty() && static_cast<unsigned char>(t.back()) >= 0x80 && static_cast<unsigned char>(t.back()) <= 0xBF)
        t.pop_back();
    if (!t.empty())
        t.pop_back();
}

void text_add_newline(w_info *w) {
    if (w != nullptr && !w->txt_buf.empty())
        append(w, "\n");
}

// v is the text length after a byte was added, hence the open lower end: a match from 3 to 5
// covers bytes 3 and 4, whose lengths are 4 and 5.
bool in_open_range(int v, int from, int to) { return from < v && v <= to; }

bool char_center_in_box(int x, int y, int w, int h, const bbox &box) {
    int cx = static_cast<int>(std::trunc(x + 0.5 * w)), cy = static_cast<int>(std::trunc(y + 0.5 * h));
    return box.left <= cx && cx <= box.right && box.top <= cy && cy <= box.bottom;
}

bool y_center_in_range(int y, int h, const bbox &box) {
    int cy = static_cast<int>(std::trunc(y + 0.5 * h));
    return box.top <= cy && cy <= box.bottom;
}

void text_page_offsets(const searchinfo &match, const page_mapping_pair *mapping, int *from, int *to) {
    *from = match.from_pos;
    *to = match.to_pos;
    // A match that starts on the buffer's second page is counted from that page's start: with
    // offset 120, 130 to 135 becomes 10 to 15. One that starts on the first page and runs over its
    // end is left as it is.
    if (mapping[0].offset != -1 && *from >= mapping[0].offset) {
        *from -= mapping[0].offset;
        *to -= mapping[0].offset;
    }
    if (*from < 0)
        pemu_assert_fail("*from >= 0", "index must be > 0");
    if (*to < 0)
        pemu_assert_fail("*to >= 0", "index must be > 0");
}

namespace {

uint32_t position_unicode(uint32_t code, const font *f, bool type1, int id, std::string *expansion) {
    if (!type1)
        return guess_encoding(code, f->name.c_str(), expansion);
    // Type 1 fonts go by glyph name; a code above 255 or without a name gives 0, which is stored
    // as a question mark. The expansion is left untouched on this path.
    const char *name = code <= 255 ? text_t1.char_name(id, static_cast<unsigned char>(code)) : nullptr;
    return name != nullptr ? glyph_name_to_unicode(name) : 0;
}

// Fills the font's table; out of the way of the characters that find it made.
[[gnu::noinline]] void make_text_codes(const font *f, bool type1, int id, int made_for) {
    if (f->text_codes == nullptr)
        f->text_codes = std::make_unique<font_text_codes>();
    font_text_codes &t = *f->text_codes;
    for (uint32_t c = 0; c < 256; ++c) {
        // The table may have been filled for another form of the font, and the Type 1 path does
        // not write replacements, so old ones would show through.
        t.replacement[c].clear();
        t.code[c] = position_unicode(c, f, type1, id, &t.replacement[c]);
    }
    t.made_for = made_for;
    // The finished texts were derived from the old codes; -1 matches none of the keys 0 to 3 of
    // position_texts, so they are made again at the next use.
    t.text_made_for = -1;
}

// The font's table for the way it is drawn now, made when it is not yet.
font_text_codes &text_codes(const font *f, bool type1, int id) {
    // The key is the Type 1 instance or the pixel form, so a font that changes from one to the
    // other gets a new table at its next character.
    int made_for = type1 ? id : font_text_codes::pixel_form;
    if (f->text_codes == nullptr || f->text_codes->made_for != made_for)
        make_text_codes(f, type1, id, made_for);
    return *f->text_codes;
}

} // namespace

namespace {

// The font's table for the way it is drawn now: a Type 1 font that fell
// back to its pixel version has the pixel font's routine.
font_text_codes &font_table(const font *f, bool *type1, int *id) {
    *type1 = f->set_char_p != nullptr && f->set_char_p == geom_hooks.t1_set_char && text_t1.char_name != nullptr;
    *id = -1;
    if (*type1) {
        *id = text_t1.t1lib_id != nullptr ? text_t1.t1lib_id(f) : -1;
        if (*id == -1)
            pemu_assert_fail("t1libid != -1", "Font must have been loaded at this point!");
    }
    return text_codes(f, *type1, *id);
}

// The code point of a character, or in *expansion the text that stands for
// it (a view of the font's table, or of *made for a code beyond it).
uint32_t char_unicode(uint32_t code, const draw_state &state, std::string_view *expansion, std::string *made) {
    bool type1 = false;
    int id = -1;
    if (code <= 255) {
        const font_text_codes &t = font_table(state.font, &type1, &id);
        *expansion = t.replacement[code];
        return t.code[code];
    }
    // Called for type1 and id; the table itself has no place for codes above 255.
    font_table(state.font, &type1, &id);
    uint32_t cp = position_unicode(code, state.font, type1, id, made);
    *expansion = *made;
    return cp;
}

// What a character adds to the text: its expansion, else its code point's
// ligature, search replacement or UTF-8 (folded when lower) in utf8.
std::string_view stored_text(uint32_t cp, std::string_view expansion, bool search, bool lower, char (&utf8)[6]) {
    // The order decides: a replacement from the encoding beats the code point, and ligatures are
    // expanded before search replacements are tried. The result may point into utf8, so the
    // caller's buffer has to outlive it.
    if (!expansion.empty())
        return expansion;
    if (cp == 0)
        return "?";
    if (const char *r = expand_ligature(cp))
        return r;
    if (search)
        if (const char *r = expand_searchchars(cp))
            return r;
    size_t len = 0;
    ucs4_to_utf8(cp, utf8, &len, lower);
    return {utf8, len};
}

[[gnu::noinline]] void make_position_texts(font_text_codes &t, bool search, bool lower, int made_for) {
    for (uint32_t c = 0; c < 256; ++c) {
        char utf8[6];
        // Copied, because the view may point into the local utf8 buffer.
        t.text[c].assign(stored_text(t.code[c], t.replacement[c], search, lower, utf8));
    }
    t.text_made_for = made_for;
}

// The text of each position of the table, for this kind of pass.
const std::array<std::string, 256> &position_texts(font_text_codes &t, bool search, bool lower) {
    int made_for = (search ? 1 : 0) | (lower ? 2 : 0);
    if (t.text_made_for != made_for)
        make_position_texts(t, search, lower, made_for);
    return t.text;
}

// A step of the match pass; a rectangle too far out for a step leaves the
// page without steps.
void note_box_step(text_trace &t, text_trace::step_kind kind, int first, int last, int x, int y, int w, int h) {
    auto fits = [](int v) { return v >= INT16_MIN && v <= INT16_MAX; };
    // The limits are those of the step's narrow fields: 16-bit coordinates, and 8 bits for the
    // further text lengths.
    if (!fits(x) || !fits(y) || !fits(w) || !fits(h) || last - first > 255) {
        // note_step looks at this flag, so the rest of the page is not noted either; a partial
        // list would replay into incomplete boxes.
        t.boxes = false;
        t.steps.clear();
        return;
    }
    t.steps.push_back({first, static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w),
                       static_cast<int16_t>(h), kind, static_cast<uint8_t>(last - first)});
}

} // namespace

uint32_t t1_glyph_unicode(uint32_t code, const draw_state &state, std::string *expansion) {
    std::string_view text;
    uint32_t cp = char_unicode(code, state, &text, expansion);
    expansion->assign(text);
    return cp;
}

void text_store_char(uint32_t code, const draw_state &state, geom_scan_info *info, int baseline, int top, int left,
                     int right, const glyph &g) {
    auto *w = static_cast<w_info *>(info->data);
    if (w == nullptr)
        return;
    // The gap rules, which depend on the font's scale alone, made anew only
    // when that changes.
    static double rules_dimconv = 0;
    static int rules_scale = 0;
    static int64_t space_threshold = 0, line_step = 0;
    if (dimconv != rules_dimconv || state.font->scale != rules_scale) {
        rules_dimconv = dimconv;
        rules_scale = state.font->scale;
        // For a 40 pixel font s is 5: a gap of more than 8 pixels makes a space (1.5 × 5 + 0.5),
        // and a glyph whose top lies more than 6 pixels below the last baseline starts a line (1.2
        // × 5 + 0.5, cut to 6). The shift by 16 brings the space threshold to the units of dvi_h.
        int64_t s = size_unit(state.font);
        space_threshold = static_cast<int64_t>(std::trunc(1.5 * static_cast<double>(s) + 0.5)) << 16;
        line_step = static_cast<int64_t>(std::trunc(1.2 * static_cast<double>(s) + 0.5));
    }
    const search_settings *settings = w->settings;
    bool lower = settings != nullptr && !settings->case_sensitive;
    bool match = w->collect_match_boxes;
    if (match)
        pemu_assert(w->page_mapping != nullptr, "the match pass needs the page mapping");
    bool buffer = w->build_search_buffer, select = w->select_in_box;
    int from = 0, to = 0;
    // Without a search state both stay 0, and no text length lies in that empty range, so no box
    // is touched.
    if (match && settings != nullptr && settings->search_state != nullptr)
        text_page_offsets(*settings->search_state, w->page_mapping, &from, &to);
    const searchinfo *search = settings != nullptr ? settings->search_state : nullptr;
    // Read anew at each use, since add_hyphen_delta changes it between tests. Both lambdas need
    // settings, which is certain wherever search is not null.
    auto hyphen_delta = [&]() -> int64_t { return settings->hyphen_delta; };
    auto add_hyphen_delta = [&]() { w->settings->hyphen_delta += 2; };

    // Has to come before st is read, or the first character would be measured against the last one
    // of another page.
    if (reset_requested || last_page != current_page)
        start_page(w);

    // A code of the font's table takes its text from there.
    std::string_view expansion;
    std::string made;
    font_text_codes *table = nullptr;
    uint32_t cp = 0;
    if (code <= 255) {
        bool type1 = false;
        int id = -1;
        table = &font_table(state.font, &type1, &id);
        cp = table->code[code];
        expansion = table->replacement[code];
    } else {
        cp = char_unicode(code, state, &expansion, &made);
    }
    if (cp == 0 && expansion.empty())
        debug_line(DBG_FIND, "unknown glyph `%lu'", static_cast<unsigned long>(code));

    text_trace *trace = buffer ? w->trace : nullptr;
    text_trace *steps = match ? w->trace : nullptr;
    auto note_step = [steps](text_trace::step_kind kind, int first, int last, int x = 0, int y = 0, int sw = 0,
                             int sh = 0) {
        if (steps != nullptr && steps->boxes)
            note_box_step(*steps, kind, first, last, x, y, sw, sh);
    };
    int64_t h = state.pos.dvi_h;
    // True for a page's first character, whose st is all zero, and after a character at or left of
    // h 0 or with its baseline at or above row 0.
    bool line_start = !(st.last_dvi_h1 > 0 && st.last_pxl_v > 0);
    if (!line_start) {
        bool cjk = is_ideograph(st.last_unicode) || is_ideograph(cp);
        int64_t idx = w->curr_buf_idx();
        // Compares the glyph's top with the previous baseline, so subscripts stay on their line. A
        // jump upwards is not a line break either and goes through the gap test below.
        if (top > st.last_pxl_v + line_step) {
            line_start = true;
            if ((match || buffer) && settings != nullptr && settings->ignore_hyphens && idx > 0 &&
                is_hyphen(st.last_unicode)) {
                // The word goes on across the line end, without its hyphen.
                text_delete_last_char(w);
                idx = w->curr_buf_idx();
                // Uses idx after the hyphen was removed. Deltas already added count in the test,
                // so the hyphens have to be met in page order.
                if (buffer && search != nullptr && search->from_pos > w->buffer_offset + idx + hyphen_delta())
                    add_hyphen_delta();
                // The length now equals from, so the dropped hyphen was the match's first
                // character; its rectangle is taken out, and the box is used again for the next
                // line.
                if (match && idx == from)
                    reset_current_bbox(w);
                if (trace != nullptr)
                    trace->hyphens.push_back({static_cast<int>(idx), true});
                note_step(text_trace::step_kind::reset_if_from, static_cast<int>(idx), static_cast<int>(idx));
            } else {
                // Tested and noted with idx as it is before the line break is appended;
                // replay_hyphen_delta relies on the same position.
                if (buffer && search != nullptr && is_hyphen(st.last_unicode) &&
                    search->from_pos + hyphen_delta() >= w->buffer_offset + idx)
                    add_hyphen_delta();
                if (trace != nullptr && is_hyphen(st.last_unicode))
                    trace->hyphens.push_back({static_cast<int>(idx), false});
                if (select) {
                    const bbox &box = selection(w);
                    if (box.top <= st.line_middle && st.line_middle <= box.bottom) {
                        // The newline is held back until a further character is selected, so a
                        // selection does not end in an empty line.
                        st.need_newline = true;
                        st.text_selected = false;
                    }
                } else if (!cjk) {
                    // A line end next to an ideograph on either side adds nothing, since such text
                    // is written without spaces between words.
                    append(w, buffer && settings != nullptr && settings->ignore_linebreaks ? " " : "\n");
                }
            }
            // A match that runs over a line end goes on in a box of its own; one box would cover
            // both lines at full width.
            if (match && in_open_range(static_cast<int>(w->curr_buf_idx()), from, to))
                new_bbox(w);
            note_step(text_trace::step_kind::new_box, static_cast<int>(w->curr_buf_idx()),
                      static_cast<int>(w->curr_buf_idx()));
        } else {
            bool joined = false;
            // An accent and its letter are separate glyphs that overlap, which shows in the
            // previous right column lying beyond this left one.
            if (idx > 0 && st.last_unicode != 0 && st.last_x2 > 0 &&
                (!select || selected(st.last_x2, left - st.last_x2, st.line_middle, selection(w))) &&
                st.last_x2 > left) {
                if (uint32_t combined = get_accented_glyph(st.last_unicode, cp)) {
                    text_delete_last_char(w);
                    cp = combined;
                    expansion = {};
                    // The table knows the text of the single glyph only; without it stored_text is
                    // asked for the combined code point.
                    table = nullptr;
                    joined = true;
                }
            }
            // Measured from the end of the previous advance: with a threshold of 8 pixels and that
            // end at 100, a character at 108 follows directly and one past it gets a space.
            if (!joined && !cjk && st.last_dvi_h2 > 0 && h > st.last_dvi_h2 + space_threshold) {
                if (!select || (st.text_selected && selected(left, right - left, st.line_middle, selection(w))))
                    append(w, " ");
                // The gap belongs to the match too, so the box is stretched over it and shows no
                // hole between words.
                if (match && in_open_range(static_cast<int>(w->curr_buf_idx()), from, to))
                    extend_bbox(w, st.last_x2, top, left - st.last_x2, baseline - top);
                note_step(text_trace::step_kind::extend, static_cast<int>(w->curr_buf_idx()),
                          static_cast<int>(w->curr_buf_idx()), st.last_x2, top, left - st.last_x2, baseline - top);
            }
        }
    }
    last_page = current_page;
    // Set by the first character alone and used for the whole line, so tall and low letters are
    // selected together.
    if (select && line_start)
        st.line_middle = line_middle(state.font, baseline, top, static_cast<int>(g.bitmap.h));

    char utf8[6];
    std::string_view stored = table != nullptr ? std::string_view(position_texts(*table, match || buffer, lower)[code])
                                               : stored_text(cp, expansion, match || buffer, lower, utf8);

    if (!select || selected(left, right - left, st.line_middle, selection(w))) {
        if (st.need_newline) {
            append(w, "\n");
            st.need_newline = false;
        }
        // Taken after a held-back newline, so it is the length once the character's first byte is
        // in.
        int first = static_cast<int>(w->curr_buf_idx()) + 1;
        if (!match)
            w->txt_buf.append(stored);
        // Goes byte by byte because a match may cover part of a glyph's text: with ffi at lengths
        // 11 to 13 and a match from 11 to 12, length 12 is inside and the whole glyph is boxed.
        for (size_t i = 0; match && i < stored.size(); ++i) {
            w->txt_buf += stored[i];
            if (in_open_range(static_cast<int>(w->curr_buf_idx()), from, to))
                extend_bbox(w, left, top, right - left, static_cast<int>(g.bitmap.h));
        }
        // Empty text would give a last length below the first, which the unsigned field of a step
        // cannot hold.
        if (!stored.empty())
            note_step(text_trace::step_kind::extend, first, static_cast<int>(w->curr_buf_idx()), left, top,
                      right - left, static_cast<int>(g.bitmap.h));
        st.text_selected = true;
    }

    // Kept for unselected characters too, so gaps and line ends are judged by the true neighbour.
    // A combined character is kept as such.
    st.last_dvi_h1 = state.pos.dvi_h;
    st.last_unicode = cp;
    st.last_pxl_v = baseline;
    st.last_dvi_h2 = h + g.dvi_adv;
    st.last_x2 = right;
}

void replay_hyphen_delta(const text_trace &trace, search_settings *settings, int buffer_offset) {
    const searchinfo *search = settings->search_state;
    if (search == nullptr)
        return;
    for (const text_trace::hyphen &h : trace.hyphens) {
        // The delta is read again for each hyphen, as in the scan: with a match at 200 and an
        // offset of 100, a joined hyphen at 50 adds 2, and one at 99 then fails, as 200 is not
        // above 201.
        int64_t delta = settings->hyphen_delta, at = static_cast<int64_t>(buffer_offset) + h.idx;
        if (h.joined ? search->from_pos > at + delta : search->from_pos + delta >= at)
            settings->hyphen_delta += 2;
    }
}

void replay_match_boxes(const text_trace &trace, w_info *w) {
    pemu_assert(w->page_mapping != nullptr, "the match pass needs the page mapping");
    pemu_assert(trace.boxes, "a trace without boxes is not replayed");
    // Leaves the boxes as they were, not cleared, when there is nothing to replay.
    if (trace.steps.empty() || w->settings == nullptr || w->settings->search_state == nullptr)
        return;
    int from = 0, to = 0;
    text_page_offsets(*w->settings->search_state, w->page_mapping, &from, &to);
    w->bboxes_idx = 0;
    // Starts as start_page does for a match pass. txt_buf is not filled; the steps carry their
    // text lengths with them.
    reset_bboxes(w);
    for (const text_trace::box_step &step : trace.steps) {
        switch (step.kind) {
        case text_trace::step_kind::reset_if_from:
            if (step.first == from)
                reset_current_bbox(w);
            break;
        case text_trace::step_kind::new_box:
            if (in_open_range(step.first, from, to))
                new_bbox(w);
            break;
        case text_trace::step_kind::extend:
            // Some text length from first to last in (from, to].
            if (std::max(step.first, from + 1) <= std::min(step.last(), to))
                extend_bbox(w, step.x, step.y, step.w, step.h);
            break;
        }
    }
}

void scan_page_text(FILE *fp, w_info *info, int page) {
    // A new page is otherwise recognised by current_page, which is not set here; without the reset
    // a scan of another page would go on from the last character of the previous one.
    reset_text_extraction();
    geom_scan_info scan;
    scan.data = info;
    geom_scan(text_do_char, fp, &scan, page);
}
