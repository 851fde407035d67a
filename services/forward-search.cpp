// Forward search: from a source line to the page that shows it, with the
// glyphs that came from it framed until the page changes.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>

#include "base/string-utils.h"
#include "base/file-names.h"
#include "base/globals.h"
#include "base/messages.h"
#include "base/notices.h"
#include "dvi/dvi-buffer.h"
#include "dvi/dvi-draw.h"
#include "dvi/page-index.h"
#include "services/page-walk.h"
#include "services/source-special.h"

namespace {

// Finds the place in the DVI file nearest to a requested source line and frames what was typeset
// there. A first walk skims the specials of all pages and keeps the best page with a start and end
// position; a second scans that page alone and gathers boxes between those positions into
// fwd_records. source_forward_search runs both and then marks the records as valid for the current
// page, which draw_fwd_boxes checks before it draws. Boxes are held in unshrunk pixels and divided
// by the shrink factor only when used.
constexpr uint64_t NO_DISTANCE = std::numeric_limits<uint64_t>::max();
constexpr int MAX_RECORDS = 8;

struct box {
    // left at INT_MAX marks an empty box, and these starting values let the first extend take over
    // the new edges through min and max.
    int left = INT_MAX, right = 0, top = INT_MAX, bottom = 0;
    bool empty() const { return left == INT_MAX; }
    void extend(int l, int t, int r, int b) {
        left = std::min(left, l);
        top = std::min(top, t);
        right = std::max(right, r);
        bottom = std::max(bottom, b);
    }
    void extend(const box &o) {
        if (!o.empty())
            extend(o.left, o.top, o.right, o.bottom);
    }
    bool intersects(const box &o) const {
        // Boxes that merely share an edge count as overlapping. An empty box overlaps nothing, its
        // left edge being INT_MAX.
        return o.left <= right && o.right >= left && o.top <= bottom && o.bottom >= top;
    }
};

struct fwd_record {
    box glyphs, specials;
    // The positions of the specials serve only when no glyph was collected.
    const box &shown() const { return glyphs.empty() ? specials : glyphs; }
};

std::vector<fwd_record> fwd_records;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int read_number(const char *&p) {
    long long value = 0;
    // Clamps at INT_MAX but still consumes the remaining digits, so that the caller finds p at the
    // character after the number.
    for (; is_digit(*p); ++p)
        value = value >= INT_MAX ? INT_MAX : value * 10 + (*p - '0');
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// Later specials count double: the text of a line usually follows its special.
uint64_t distance(int wanted, int found) {
    if (found < wanted)
        return static_cast<uint64_t>(static_cast<int64_t>(wanted) - found);
    return 2 * static_cast<uint64_t>(static_cast<int64_t>(found) - wanted);
}

struct fwd_state {
    int line = 0, col = 0;
    std::string file;
    // These and file_matches carry over from one special to the next, across pages too, because a
    // special may leave out its line or file name.
    int cur_line = 0, cur_col = 0;
    bool file_matches = false;
    bool seen_any = false;
    int page = 0;
    uint64_t best_line_distance = NO_DISTANCE, best_col_distance = NO_DISTANCE;
    int best_line = 0, best_page = -1;
    long start = 0, end = 0;
};

bool fwd_spcl_cb(char *text, size_t length, void *data) {
    auto *st = static_cast<fwd_state *>(data);
    if (length < 4 || std::strncmp(text, "src:", 4) != 0)
        return false;
    st->seen_any = true;
    const char *p = text + 4;
    if (is_digit(*p))
        st->cur_line = read_number(p);
    // Unlike the line, a column is not inherited: a special without one counts as column 0.
    st->cur_col = 0;
    if (*p == ':') {
        ++p;
        st->cur_col = read_number(p);
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p != '\0') {
        pemu_assert(!globals.dvi_file.dirname.empty(), "DVI name should be set here");
        st->file_matches =
            src_compare_filenames(p, static_cast<int>(std::strlen(p)), st->file.c_str(),
                                  globals.dvi_file.dirname.c_str(), globals.dvi_file.dirlen);
    }
    if (!st->file_matches)
        return false;
    long here = dvi_logical_position(currinf);
    uint64_t d = distance(st->line, st->cur_line);
    if (d < st->best_line_distance) {
        st->best_line_distance = d;
        st->best_col_distance = NO_DISTANCE;
        st->best_line = st->cur_line;
        st->best_page = st->page;
        st->start = st->end = here;
    } else if (d == st->best_line_distance) {
        st->end = here;
    }
    // Columns matter only once the line matches exactly. The column distance was reset when the
    // line improved, so the first exact match is always accepted here.
    if (d == 0 && st->best_line_distance == 0) {
        uint64_t c = distance(st->col, st->cur_col);
        if (c < st->best_col_distance) {
            st->best_col_distance = c;
            st->best_page = st->page;
            st->start = st->end = here;
        } else if (c == st->best_col_distance) {
            st->end = here;
        }
    }
    return false;
}

struct collect_state {
    long start = 0, end = 0;
    bool collecting = false;
};

void fwd_special_cb(geom_scan_info *info, const char *text, size_t length) {
    // Inside a virtual font's macro there is no place in the file to compare.
    if (currinf.virtual_font != nullptr)
        return;
    auto *st = callback_data<collect_state>(info);
    long here = dvi_logical_position(currinf);
    // Collecting begins at a source special, at or after the start, and then stays on.
    if (length >= 4 && std::strncmp(text, "src:", 4) == 0 && here >= st->start)
        st->collecting = true;
    if (!st->collecting)
        return;
    // The scan goes on past the last matching special to the next special of any kind, so that the
    // glyphs between them are still collected.
    if (here > st->end)
        geom_scan_stop();
    int x = reg_to_pixel(currinf.pos.dvi_h, 1), y = currinf.pos.pixel_v;
    fwd_records.back().specials.extend(x, y, x, y);
}

void fwd_box_cb(geom_scan_info *info, int left, int top, int right, int bottom) {
    auto *st = callback_data<collect_state>(info);
    if (!st->collecting)
        return;
    const box &current = fwd_records.back().glyphs;
    // A glyph far above and to the right of the record: the next column.
    if (!current.empty() && current.bottom - bottom > 360 && right - current.right > 50 &&
        fwd_records.size() < MAX_RECORDS)
        fwd_records.emplace_back();
    // back() is called anew because emplace_back may have moved the records and left current
    // dangling.
    fwd_records.back().glyphs.extend(left, top, right, bottom);
}

// Parses the request into st; false for a malformed one.
bool parse_request(const char *request, fwd_state &st) {
    const char *p = request;
    while (*p == '0')
        ++p;
    if (*p < '1' || *p > '9')
        return false;
    st.line = read_number(p);
    if (*p == ':') {
        ++p;
        st.col = read_number(p);
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    st.file = p;
    return true;
}

void collect_boxes(int page, long start, long end) {
    // One empty record must exist before the scan, as both callbacks use back(). The page is set
    // to -1 so that nothing is drawn from records still being filled.
    fwd_records.assign(1, fwd_record{});
    globals.src.fwd_box_page = -1;
    collect_state st;
    st.start = start;
    st.end = end;
    geom_callbacks cb(fwd_special_cb, fwd_box_cb, &st);
    page_walk(globals.dvi_file.bak_fp).scan(page, cb.info);
}

int shrink_of_page() { return page_win.shrinkfactor > 0 ? page_win.shrinkfactor : 1; }

} // namespace

void source_forward_search(const char *request) {
    debug_line(DBG_CLIENT, "Entering source_forward_search(%s)", request);
    fwd_state st;
    if (!parse_request(request, st)) {
        pemu_warning("Ignoring malformed source special \"%s\"", printable_special(request).c_str());
        return;
    }
    {
        page_walk walk(globals.dvi_file.bak_fp);
        // Every page is skimmed, since a later one may hold a closer line. The callback reads the
        // loop counter from st to record its page.
        for (st.page = 0; st.page < total_pages; ++st.page)
            walk.skim(st.page, fwd_spcl_cb, &st, false);
    }
    if (st.best_page < 0) {
        if (!st.seen_any)
            popup_notice(nullptr, MSG_WARNING, src_help_text, "%s", src_no_specials_text);
        else
            popup_notice(nullptr, MSG_WARNING,
                         "To enable reverse search, the TeX file has to be compiled with source specials. See the "
                         "pemu man page (section SOURCE SPECIALS) for details.",
                         "No references to source file \"%s\" in DVI file.", st.file.c_str());
        return;
    }
    debug_line(DBG_CLIENT, "Match:  line %d on page %d, offset %lu", st.best_line, st.best_page,
               static_cast<unsigned long>(st.start));
    if (src_procs.goto_page != nullptr)
        src_procs.goto_page(st.best_page);
    if (src_procs.page_visited != nullptr)
        src_procs.page_visited(st.best_page);
    globals.ev.flags |= EV_NEWPAGE;

    collect_boxes(st.best_page, st.start, st.end);
    const fwd_record &last = fwd_records.back();
    // Checking the last record is enough: a further record is created only when a glyph is about
    // to be put into it.
    if (last.glyphs.empty() && last.specials.empty()) {
        pemu_error("%s:%d: shouldn't happen: geom_scan_part() failed to re-find the special.", "forward-search.cpp",
                   __LINE__);
        return;
    }
    globals.src.fwd_box_page = current_page;
    const box &b = last.shown();
    int s = shrink_of_page();
    // With a shrink factor of 4, a box from 400 to 1200 across and 800 to 880 down is passed as
    // 298, 102, 210, 210.
    if (src_procs.show_box != nullptr)
        src_procs.show_box(b.right / s - 2, b.left / s + 2, b.bottom / s - 10, b.top / s + 10);
}

void draw_fwd_boxes() {
    if (globals.src.fwd_box_page != current_page) {
        // Forgotten for good: returning to the page later does not bring the frame back.
        globals.src.fwd_box_page = -1;
        return;
    }
    // Records that overlap are one stretch of text.
    std::vector<fwd_record> shown;
    // Merging works on a copy, so each redraw starts from the same records.
    for (const fwd_record &r : fwd_records) {
        if (!shown.empty() && !shown.back().glyphs.empty() && shown.back().glyphs.intersects(r.shown())) {
            shown.back().glyphs.extend(r.glyphs);
            shown.back().specials.extend(r.specials);
        } else {
            shown.push_back(r);
        }
    }
    int s = current_win.shrinkfactor > 0 ? current_win.shrinkfactor : 1;
    auto edge = [&](int l, int t, int r, int b) {
        // Both ends are included, so an edge with l equal to r is a line one pixel wide.
        put_border(l - current_win.base_x, t - current_win.base_y, r - l + 1, b - t + 1, border_kind::highlight);
    };
    for (size_t i = 0; i < shown.size(); ++i) {
        const box &b = shown[i].shown();
        if (b.empty())
            continue;
        // The margin of 15 is added before shrinking: at a factor of 4, a left edge of 400 becomes
        // 385 / 4 = 96.
        int l = (b.left - 15) / s, t = (b.top - 15) / s, r = (b.right + 15) / s, bt = (b.bottom + 15) / s;
        if (shown.size() == 1) {
            edge(l, t, r, bt);
            continue;
        }
        // Several stretches share one open frame: each gets its sides, but only the first a top
        // and only the last a bottom, showing that the text continues.
        edge(l, t, l, bt);
        edge(r, t, r, bt);
        if (i == 0)
            edge(l, t, r, t);
        if (i + 1 == shown.size())
            edge(l, bt, r, bt);
    }
}
