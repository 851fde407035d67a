// Link areas of the page drawn in the main window: the records the link
// specials open and the glyphs inside them grow, their marks, the visited
// state, and the prescan's record of links left open across pages.
#include "services/hypertex.h"

#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/globals.h"
#include "base/messages.h"
#include "base/resources.h"
#include "base/string-utils.h"
#include "dvi/colors.h"
#include "dvi/draw-state.h"
#include "dvi/draw-target.h"
#include "dvi/page-index.h"
#include "dvi/prescan.h"
#include "services/color-special.h"
#include "services/link-targets.h"
#include "services/special.h"

// Specials met while a page is drawn open and close link records in info, and the glyph boxes
// drawn in between stretch the newest part or start another one. A record is known by its order on
// the page, so the visited state and the reuse of records rest on the specials coming in the same
// order again. htex_begin_page has to run before the specials of a page, and the marks are painted
// from the finished boxes. The prescan keeps its own depth and count, and leaves in pagelist the
// target with which htex_begin_page reopens a link.
std::string link_color_special;
std::string visited_link_color_special;

namespace {

// Stands as the href of an "H.S end" link until the description after the link text brings the
// real target. hdvips_add_anchor recognises it by comparing the text.
const char *const dummy_target = "__DUMMY__";
const char *const wrapped_target = "__WRAPPED__";

// Records from curr_cnt on may be left from an earlier drawing and don't count as links of the
// page yet, so loops stop at curr_cnt as well as at the vector's size.
anchor_info info;

// The links and names open at the current point of the page, innermost
// last. index is the newest part of a link; a link's closing pops its colour
// exactly when its opening pushed one.
struct open_anchor {
    int type;
    int index;
    bool color_pushed;
};
std::vector<open_anchor> anchor_stack;

// The anchor was opened by "H.S end" rather than "<a ".
bool hdvips_mode = false;
// Right edge and top of the last box added to the open link.
int last_x = INT_MAX, last_y = INT_MAX;

// Per page, the indices of the links followed there.
std::vector<std::vector<int>> links;

struct prescan_state {
    int anchor_depth = 0;
    // Counts closings as well as openings, so it numbers the link specials met so far, not the
    // links.
    int anchor_num = 0;
    std::vector<int> anchor_list; // per open level, anchor_num when it opened
};
prescan_state m_prescan;
prescan_state m_prescan_saved;
// Per page, the target of the link still open at its end; an empty entry means that none was
// found.
std::vector<std::optional<std::string>> pagelist;

// The length is compared first, so a text shorter than the keyword is not read past its end.
bool starts_nocase(const char *text, size_t length, const char *keyword) {
    size_t n = std::strlen(keyword);
    return length >= n && memicmp(text, keyword, n) == 0;
}
bool starts_exactly(const char *text, size_t length, const char *keyword) {
    size_t n = std::strlen(keyword);
    return length >= n && std::memcmp(text, keyword, n) == 0;
}

// The result is used as a divisor, so a shrink factor of zero or less counts as 1.
int shrink() { return current_win.shrinkfactor > 0 ? current_win.shrinkfactor : 1; }

const char *type_name(int type) {
    switch (type) {
    case HREF: return "HREF";
    case NAME: return "NAME";
    case HREF_FILE: return "HREF_FILE";
    case HREF_URL: case HREF_LOCAL: return "HREF_URL";
    case HDVIPS_HREF: return "HDVIPS_HREF";
    case HDVIPS_NAME: return "HDVIPS_NAME";
    default: return "?";
    }
}

// Fills the record at curr_cnt (the caller counts it). Texts already there
// stay: a page drawn again meets the same specials in the same order.
void add_anchor(int type, const char *text, size_t length) {
    pemu_assert(htex_is_href(type) || htex_is_name(type), "This doesn't look like a valid anchor");
    if (info.anchors.size() <= static_cast<size_t>(info.curr_cnt))
        info.anchors.resize(static_cast<size_t>(info.curr_cnt) + 1);
    anchor &a = info.anchors[static_cast<size_t>(info.curr_cnt)];
    std::string value;
    switch (type) {
    case HREF:
    case NAME: value = attribute_value(text, length); break;
    // Local targets carry a leading "#": "sec.1" becomes "#sec.1", while "#sec.1" stays as it is.
    case HREF_LOCAL: value = (length > 0 && text[0] == '#') ? std::string(text, length) : "#" + std::string(text, length); break;
    case HREF_FILE:
        value = starts_exactly(text, length, "file:") ? std::string(text, length) : "file:" + std::string(text, length);
        break;
    default: value.assign(text, length); break;
    }
    std::optional<std::string> &field = htex_is_name(type) ? a.name : a.href;
    // The first text wins. Code that wants to replace a target has to reset the field beforehand,
    // as hdvips_add_anchor does.
    if (!field) {
        field = value;
        debug_line(DBG_HTEX, "adding %s %d: |%s|", type_name(type), info.curr_cnt, field->c_str());
    }
}

// A record that is known already, with its target copied as it stands.
void add_wrapped_part(const std::string &target) {
    if (info.anchors.size() <= static_cast<size_t>(info.curr_cnt))
        info.anchors.resize(static_cast<size_t>(info.curr_cnt) + 1);
    anchor &a = info.anchors[static_cast<size_t>(info.curr_cnt)];
    if (!a.href)
        a.href = target;
}

// Names and unknown tags on the stack don't count, so closing a name inside a link still leaves
// the link open.
bool link_open() {
    return std::any_of(anchor_stack.begin(), anchor_stack.end(),
                       [](const open_anchor &e) { return htex_is_href(e.type); });
}

// The innermost open link, or null.
open_anchor *innermost_link() {
    for (auto it = anchor_stack.rbegin(); it != anchor_stack.rend(); ++it)
        if (htex_is_href(it->type))
            return &*it;
    return nullptr;
}

// Pushes the colour of the newest record when link text is coloured.
bool push_link_color() {
    if (!(resource.link_style & 2))
        return false;
    // The record must have been counted already: with curr_cnt at 3 the newest one is 2, and its
    // visited state picks the colour.
    int i = info.curr_cnt - 1;
    pemu_assert(i >= 0, "i mustn't be negative");
    bool visited = is_visited(current_page, i);
    const std::string &special = visited ? visited_link_color_special : link_color_special;
    const char *set = visited ? resource.visited_link_color : resource.link_color;
    if (set == nullptr || special.empty())
        return false;
    color_special(special.c_str());
    return true;
}

// Takes the innermost entry whatever kind of closing special was met. The colour is popped only
// for an entry that pushed one, which keeps pushes and pops paired.
void pop_anchor() {
    if (anchor_stack.empty())
        return;
    open_anchor top = anchor_stack.back();
    anchor_stack.pop_back();
    if (top.color_pushed)
        color_special("pop");
}

// Expects add_anchor to have filled the record at curr_cnt. Counting it comes before the colour,
// because push_link_color looks at curr_cnt - 1.
void open_link(int type) {
    int index = info.curr_cnt++;
    bool pushed = push_link_color();
    anchor_stack.push_back({type, index, pushed});
    int s = shrink();
    // Starting from the current point keeps the first glyph from being compared with the end of an
    // earlier link, which would split off a needless part.
    if (active_draw_state != nullptr) {
        last_x = reg_to_pixel(active_draw_state->pos.dvi_h, s);
        last_y = active_draw_state->pos.pixel_v;
    }
}

// The text of a hyperref description from the "(" after keyword up to the
// next ")", or none.
std::optional<std::string> parenthesised_after(const char *text, size_t length, const char *keyword) {
    std::string_view all(text, length);
    size_t at = all.find(keyword);
    if (at == std::string_view::npos)
        return std::nullopt;
    size_t open = all.find('(', at + std::strlen(keyword));
    if (open == std::string_view::npos)
        return std::nullopt;
    size_t close = all.find(')', open + 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    // For "/Dest (sec.1) cvn" open is 6 and close is 12, so the five characters from 7 on,
    // "sec.1", are returned without the parentheses.
    return std::string(all.substr(open + 1, close - open - 1));
}

// The target that the hyperref driver writes after the link text takes the
// place of the placeholders of the link and of each of its wrapped parts.
void hdvips_add_anchor(int type, const std::string &target) {
    // A description without its link (one broken across a page boundary)
    // has nothing to name.
    if (info.curr_cnt <= 0)
        return;
    // add_anchor writes at curr_cnt, so the count is moved to each record in turn and put back
    // after the loop.
    int saved = info.curr_cnt;
    // Goes back from the newest record to the first one without a placeholder. With record 3
    // resolved, 4 a dummy and 5 and 6 wrapped, it fills 6, 5 and 4 and stops at 3. Records kept
    // from an earlier drawing hold their targets already, so the loop ends at once.
    for (int i = saved - 1; i >= 0; --i) {
        anchor &a = info.anchors[static_cast<size_t>(i)];
        if (!a.href || (*a.href != dummy_target && *a.href != wrapped_target))
            break;
        info.curr_cnt = i;
        // Without this add_anchor would keep the placeholder, since it leaves a text that is
        // already there.
        a.href.reset();
        a.name.reset();
        add_anchor(type, target.data(), target.size());
    }
    info.curr_cnt = saved;
}

// The hyperref description forms; false when the text is none of them.
bool hyperref_description(const char *text, size_t length) {
    std::optional<std::string> target;
    // The prefix alone decides the result: a "/A" text with neither target form changes no record
    // but still counts as a description.
    if (starts_exactly(text, length, "/A")) {
        if ((target = parenthesised_after(text + 2, length - 2, "/GoToR")))
            hdvips_add_anchor(HREF_FILE, *target);
        else if ((target = parenthesised_after(text + 2, length - 2, "/URI")))
            hdvips_add_anchor(HREF_URL, *target);
        return true;
    }
    if (starts_exactly(text, length, "/L")) {
        if ((target = parenthesised_after(text + 2, length - 2, "/Dest")))
            hdvips_add_anchor(HREF_LOCAL, *target);
        return true;
    }
    if (starts_exactly(text, length, "/V")) {
        if ((target = parenthesised_after(text + 2, length - 2, "/Dest")))
            hdvips_add_anchor(HDVIPS_NAME, *target);
        return true;
    }
    return false;
}

// The caller has matched "<a ", so at least three bytes are there to skip. Leaving hdvips mode
// makes later parts of this link copy its real target instead of a placeholder.
void html_open_tag(const char *text, size_t length) {
    hdvips_mode = false;
    text += 3;
    length -= 3;
    debug_line(DBG_HTEX, "scan_anchor: |%.*s|", static_cast<int>(length), text);
    if (starts_nocase(text, length, "name")) {
        add_anchor(NAME, text + 4, length - 4);
        // A name takes a record number too, which keeps the numbering in step with the specials,
        // but it gets no link colour and so doesn't go through open_link.
        anchor_stack.push_back({NAME, info.curr_cnt++, false});
    } else if (starts_nocase(text, length, "href")) {
        add_anchor(HREF, text + 4, length - 4);
        open_link(HREF);
    } else {
        // The document's bytes reach the terminal only as printable text.
        std::fprintf(stderr, "%s: Warning: Skipping unimplemented htex special `%s'\n",
                     globals.program_name.c_str(), printable_special(text, length).c_str());
        // An unknown tag still needs an entry, or its "</a>" would close the link around it. No
        // record is counted for it.
        anchor_stack.push_back({ANCHOR_OTHER, info.curr_cnt, false});
    }
}

// Joins two boxes: (10,20)-(30,40) and (30,18)-(45,40) give (10,18)-(45,40). A fresh record has
// ulx and uly at INT_MAX, so the first box sets them.
void grow_box(anchor &a, int x, int y, int x2, int y2) {
    a.ulx = std::min(a.ulx, x);
    a.uly = std::min(a.uly, y);
    a.lrx = std::max(a.lrx, x2);
    a.lry = std::max(a.lry, y2);
}

// The reference points into links and goes stale when that vector grows, so ensure_links has to be
// called before this, not while the result is in use.
std::vector<int> &visited_of(int page) {
    pemu_assert(page >= 0 && static_cast<size_t>(page) < links.size(), "too few elements in links structure");
    return links[static_cast<size_t>(page)];
}

void ensure_links() {
    // A negative page count is raised to 0 before the cast, which would otherwise make it a huge
    // size. One slot beyond the count is kept.
    size_t want = static_cast<size_t>(std::max(total_pages, 0)) + 1;
    if (links.size() < want)
        links.resize(want);
}

// Grows the list and never shrinks it. A negative page is ignored, so callers have to check for it
// themselves before indexing.
void ensure_pagelist(int page) {
    if (page >= 0 && pagelist.size() <= static_cast<size_t>(page))
        pagelist.resize(static_cast<size_t>(page) + 1);
}

} // namespace

const anchor_info &htex_page_anchors() { return info; }

// Openings are tested before the descriptions, and a special that is none of these leaves the
// stack alone and just reports whether a link is open.
bool scan_anchor(const char *text, size_t length) {
    if (starts_nocase(text, length, "</a>")) {
        if (anchor_stack.empty())
            return false;
        pop_anchor();
        return link_open();
    }
    if (starts_nocase(text, length, "<a ")) {
        html_open_tag(text, length);
        return link_open();
    }
    if (starts_exactly(text, length, "H.S end")) {
        hdvips_mode = true;
        // The record gets the placeholder first, then open_link counts it. The stack entry is a
        // plain HREF, which htex_is_href accepts just like HDVIPS_HREF.
        add_anchor(HDVIPS_HREF, dummy_target, std::strlen(dummy_target));
        open_link(HREF);
        return true;
    }
    if (starts_exactly(text, length, "H.R end") || starts_exactly(text, length, "H.A end") ||
        starts_exactly(text, length, "H.L end")) {
        pop_anchor();
        return false;
    }
    if (hyperref_description(text, length))
        return false;
    return link_open();
}

void htex_special_hook(const char *text, size_t length) {
    // Drawing into another window must not count records or move boxes of the page in the main
    // window.
    if (current_win.win != page_win.win)
        return;
    inside_link = scan_anchor(text, length);
}

void htex_record_position(int x, int y, int w, int h) {
    if (current_win.win != page_win.win)
        return;
    int x2 = x + w, y2 = y + h;
    open_anchor *link = innermost_link();
    if (link == nullptr)
        return;
    pemu_assert(link->index >= 0, "Index out of range");
    // The text is still on its line while its right edge doesn't fall back and it hasn't risen by
    // more than two heights. After a box ending at 500, a glyph ending at 60 fails the first test
    // and starts a new part. With last_y 300 and h 10, a top of 285 passes (305) and one of 100
    // fails (120).
    if (last_x <= x2 && last_y <= y + 2 * h && static_cast<size_t>(link->index) < info.anchors.size()) {
        grow_box(info.anchors[static_cast<size_t>(link->index)], x, y, x2, y2);
        last_x = x2;
        last_y = y;
        return;
    }
    // The text went on on a new line: a new part of the same link.
    int prev = link->index;
    if (static_cast<size_t>(prev) >= info.anchors.size() || !info.anchors[static_cast<size_t>(prev)].href) {
        std::fprintf(stderr, "%s: Error: Couldn't find wrapped anchor for idx %d, page %d!\n",
                     globals.program_name.c_str(), prev, current_page);
        return;
    }
    // In hdvips mode the target comes only after the link text, so the part gets a placeholder for
    // hdvips_add_anchor to find. The string is a copy, because adding the part may move the
    // records.
    std::string target = hdvips_mode ? wrapped_target : *info.anchors[static_cast<size_t>(prev)].href;
    int index = info.curr_cnt;
    add_wrapped_part(target);
    info.curr_cnt++;
    // The first new part after a link was reopened at the top of the page is chained to that
    // reopened record. Clearing the field makes later parts follow the stack entry's index
    // instead.
    if (info.prev_wrapped != -1) {
        prev = info.prev_wrapped;
        info.prev_wrapped = -1;
    }
    pemu_assert(prev >= 0, "Index out of range");
    // Taken after add_wrapped_part, which may resize the vector and would leave an earlier
    // reference dangling.
    anchor &a = info.anchors[static_cast<size_t>(index)];
    info.anchors[static_cast<size_t>(prev)].next_wrapped = index;
    a.prev_wrapped = prev;
    a.ulx = x;
    a.uly = y;
    a.lrx = x2;
    a.lry = y2;
    // Further glyphs now grow this part, and the next line break chains on from it.
    link->index = index;
    last_x = x2;
    last_y = y;
}

void htex_begin_page(bool reset, bool force, int page) {
    // Another page drops the records. The same page with reset or force keeps their number but
    // blanks targets and boxes. A plain repeat of the same page keeps both, and the specials run
    // through them again from record 0.
    if (reset || force || info.page != page) {
        if (info.page != page)
            info.anchors.clear();
        else
            std::fill(info.anchors.begin(), info.anchors.end(), anchor{});
    }
    info.page = page;
    info.curr_cnt = 0;
    info.prev_wrapped = -1;
    anchor_stack.clear();
    hdvips_mode = false;
    // INT_MAX makes the first box of a reopened link fail the same-line test, so it starts a part
    // of its own instead of stretching the tiny box set below.
    last_x = last_y = INT_MAX;

    // Visited links are forgotten only on a reset; ensure_links then makes empty lists for the
    // page count in force.
    if (reset)
        links.clear();
    ensure_links();

    if (page > 0 && static_cast<size_t>(page) < pagelist.size() && pagelist[static_cast<size_t>(page - 1)]) {
        // The link left open at the end of the previous page goes on here;
        // its target is copied as it stands.
        int index = info.curr_cnt;
        add_wrapped_part(*pagelist[static_cast<size_t>(page - 1)]);
        info.curr_cnt++;
        anchor &a = info.anchors[static_cast<size_t>(index)];
        // A tiny box in place of INT_MAX. The strict tests in htex_find_anchor_at would need 0 < x
        // < 1, so the pointer can't hit it.
        a.ulx = a.uly = 0;
        a.lrx = a.lry = 1;
        info.prev_wrapped = index;
        // Without a current background nothing is pushed, and the entry records that, so closing
        // the link pops nothing either.
        bool pushed = bg_current != nullptr && push_link_color();
        anchor_stack.push_back({HREF, index, pushed});
        inside_link = true;
    }
}

// force without reset blanks boxes measured at the old size but keeps the visited links.
void htex_resize_page() { htex_begin_page(false, true, current_page); }

void htex_reset_document() {
    m_prescan = {};
    m_prescan_saved = {};
    // Must be empty before htex_begin_page runs, or a link of the old document could be reopened
    // on the new page.
    pagelist.clear();
    htex_begin_page(true, true, current_page);
}

void htex_set_anchor_kind(int kind) {
    if (info.curr_cnt > 0)
        info.anchors[static_cast<size_t>(info.curr_cnt - 1)].kind = kind;
}

// Replaces the newest record's box outright, where htex_record_position would stretch it.
void htex_set_anchor_box(int ulx, int uly, int lrx, int lry) {
    if (info.curr_cnt <= 0)
        return;
    anchor &a = info.anchors[static_cast<size_t>(info.curr_cnt - 1)];
    a.ulx = ulx;
    a.uly = uly;
    a.lrx = lrx;
    a.lry = lry;
}

void set_visited(int page, int index) {
    // Has to come before visited_of, whose reference a later resize would break.
    ensure_links();
    std::vector<int> &v = visited_of(page);
    if (std::find(v.begin(), v.end(), index) != v.end())
        return;
    v.push_back(index);
    auto part = [](int i) -> const anchor * {
        return i >= 0 && static_cast<size_t>(i) < info.anchors.size() ? &info.anchors[static_cast<size_t>(i)] : nullptr;
    };
    // Marks the earlier parts, and the next loop the later ones: for a chain 3, 4, 5 and index 4
    // the list gains 4, 3 and 5. Meeting a part already listed ends the walk, which also stops a
    // circular chain. The chains are those in info, so page should be the page it holds.
    for (const anchor *a = part(index); a != nullptr && a->prev_wrapped >= 0; a = part(a->prev_wrapped)) {
        debug_line(DBG_HTEX, "set_visited: setting prev_wrapped %d to visited too", a->prev_wrapped);
        if (std::find(v.begin(), v.end(), a->prev_wrapped) != v.end())
            break;
        v.push_back(a->prev_wrapped);
    }
    for (const anchor *a = part(index); a != nullptr && a->next_wrapped >= 0; a = part(a->next_wrapped)) {
        debug_line(DBG_HTEX, "set_visited: setting next_wrapped %d to visited too", a->next_wrapped);
        if (std::find(v.begin(), v.end(), a->next_wrapped) != v.end())
            break;
        v.push_back(a->next_wrapped);
    }
}

bool is_visited(int page, int index) {
    ensure_links();
    const std::vector<int> &v = visited_of(page);
    return std::find(v.begin(), v.end(), index) != v.end();
}

const char *htex_find_anchor_at(int x, int y, int *index) {
    // Where areas overlap, the lowest record wins. The box is a little taller than the text: with
    // uly 100 and lry 110, y from 100 to 111 hits, while with ulx 50 and lrx 80, x has to be from
    // 51 to 79. The returned text belongs to the record and lasts no longer than it.
    for (int i = 0; i < info.curr_cnt && static_cast<size_t>(i) < info.anchors.size(); ++i) {
        const anchor &a = info.anchors[static_cast<size_t>(i)];
        if (a.href && a.ulx < x && x < a.lrx && a.uly - 1 < y && y < a.lry + 2) {
            *index = i;
            return a.href->c_str();
        }
    }
    *index = -1;
    return nullptr;
}

// ---------------------------------------------------------------- prescan

void htex_prescan_save() { m_prescan_saved = m_prescan; }

// Puts back the depth and count from the last save and forgets the page's target, so that scanning
// the page again starts as the first scan did.
void htex_prescan_restore(int page) {
    m_prescan = m_prescan_saved;
    if (page >= 0 && static_cast<size_t>(page) < pagelist.size())
        pagelist[static_cast<size_t>(page)].reset();
}

void htex_prescan_reset_stack() {
    m_prescan.anchor_depth = 0;
    m_prescan.anchor_num = 0;
    m_prescan.anchor_list.clear();
}

// Leaves the depth and the list alone, unlike htex_prescan_reset_stack.
void htex_prescan_reset_anchor_count() { m_prescan.anchor_num = 0; }

int htex_prescan_get_depth() { return m_prescan.anchor_depth; }

// depth counts from 1: depth 2 reads entry 1, the count at which the second open level began. The
// list is grown ahead of need, so its size alone doesn't show how many levels are open.
int htex_prescan_top(int depth) {
    pemu_assert(depth <= m_prescan.anchor_depth, "depth too large");
    pemu_assert(depth <= static_cast<int>(m_prescan.anchor_list.size()), "depth too large for lookup list");
    return depth > 0 ? m_prescan.anchor_list[static_cast<size_t>(depth - 1)] : 0;
}

void htex_prescan_copy_page(int old_page, int new_page) {
    pemu_assert(old_page >= 0 && static_cast<size_t>(old_page) < pagelist.size(), "old_page out of range");
    ensure_pagelist(new_page);
    pagelist[static_cast<size_t>(new_page)] = pagelist[static_cast<size_t>(old_page)];
}

// A page outside the list gives null, while a known page without an open link gives a pointer to
// an empty entry. Callers have to test both, and not hold the pointer while the list may grow.
const std::optional<std::string> *htex_prescan_open_link(int page) {
    if (page < 0 || static_cast<size_t>(page) >= pagelist.size())
        return nullptr;
    return &pagelist[static_cast<size_t>(page)];
}

void htex_prescan_special(const char *text, size_t length, void *data) {
    pemu_assert(data != nullptr, "data argument to htex_prescan_special() mustn't be NULL");
    const prescan_info &pi = *static_cast<const prescan_info *>(data);
    ensure_pagelist(pi.page);
    // The comparison comes before the counting below, so it sees the number an opening is about to
    // store. An opening, its closing and a second opening run at counts 0, 1 and 2; with pi.anchor
    // at 2 the second opening matches.
    if (pi.pass == 1 && m_prescan.anchor_num == pi.anchor && pi.page >= 0) {
        std::optional<std::string> target;
        if (starts_nocase(text, length, "<a href"))
            target = attribute_value(text + 7, length - 7);
        else if (starts_exactly(text, length, "/A")) {
            target = parenthesised_after(text + 2, length - 2, "/GoToR");
            if (!target)
                target = parenthesised_after(text + 2, length - 2, "/URI");
        } else if (starts_exactly(text, length, "/L")) {
            // The "#" is added here because htex_begin_page copies the target as it stands,
            // without add_anchor's prefixing.
            if ((target = parenthesised_after(text + 2, length - 2, "/Dest")))
                target = "#" + *target;
        }
        if (target)
            pagelist[static_cast<size_t>(pi.page)] = target;
    }
    if (starts_nocase(text, length, "<a ") || starts_exactly(text, length, "H.S end")) {
        pemu_assert(m_prescan.anchor_depth >= 0, "List should contain previous anchor info");
        // Grows by a block of spare entries; anchor_depth, not the size, tells how many are in
        // use.
        if (m_prescan.anchor_list.size() <= static_cast<size_t>(m_prescan.anchor_depth))
            m_prescan.anchor_list.resize(static_cast<size_t>(m_prescan.anchor_depth) + 32);
        m_prescan.anchor_list[static_cast<size_t>(m_prescan.anchor_depth)] = m_prescan.anchor_num;
        m_prescan.anchor_depth++;
        m_prescan.anchor_num++;
    } else if (starts_nocase(text, length, "</a") || starts_exactly(text, length, "H.R end") ||
               starts_exactly(text, length, "H.A end") || starts_exactly(text, length, "H.L end")) {
        // A closing without an opening is neither counted nor allowed to take the depth below
        // zero.
        if (m_prescan.anchor_depth > 0) {
            m_prescan.anchor_depth--;
            m_prescan.anchor_num++;
        }
    }
}

// ---------------------------------------------------------------- marks

namespace {

// y is -1 while no marker is shown, and timer is 0 while no time-out is pending. x is where the
// marker was last placed, needed to clear it after sideways scrolling.
struct marker_state {
    int page = -1;
    std::string filename;
    int y = -1;
    int x = -1;
    XtIntervalId timer = 0;
};
marker_state marker;

} // namespace

namespace {

int marker_x() {
    Position x = 0;
    if (globals.widgets.draw_widget != nullptr)
        XtVaGetValues(globals.widgets.draw_widget, XtNx, &x, nullptr);
    // Keeps the marker two pixels inside the visible left edge: with the draw widget scrolled to
    // -150 the result is 152.
    return 2 - x;
}

void clear_and_expose_page(int x, int y, int w, int h) {
    // A negative size would become huge in the casts to unsigned.
    if (w <= 0 || h <= 0)
        return;
    clear_and_expose(page_win, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
}

bool marker_on_this_page() { return marker.page == current_page && marker.filename == globals.dvi_name; }

void draw_marker() {
    if (G_display == nullptr || page_win.win == 0 || globals.gc.visited_linkcolor == nullptr)
        return;
    int x = marker_x();
    // The page was scrolled sideways since the marker was placed, so its old place is cleared
    // before it is drawn at the new one.
    if (x != marker.x) {
        clear_and_expose_page(marker.x - 1, marker.y - 3, 20, 10);
        marker.x = x;
    }
    int y = marker.y;
    window_drawn_over(page_win.win, x, y - 3, 20, 11);
    XFillRectangle(G_display, page_win.win, globals.gc.visited_linkcolor, x, y, 10, 4);
    // The head of the arrow. For y 100 the shaft covers rows 100 to 103, and the head runs from 97
    // to 107 with its point at x + 19, row 102.
    XPoint tip[3] = {{static_cast<short>(x + 10), static_cast<short>(y - 3)},
                     {static_cast<short>(x + 19), static_cast<short>(y + 2)},
                     {static_cast<short>(x + 10), static_cast<short>(y + 7)}};
    XFillPolygon(G_display, page_win.win, globals.gc.visited_linkcolor, tip, 3, Convex, CoordModeOrigin);
}

// The rectangle clipped to the area being redrawn (page pixels); false when
// nothing of it is left.
bool clip_to_redraw_region(int &x, int &y, int &w, int &h) {
    const redraw_box &r = globals.redraw_region;
    // The ends are worked out as long so that adding the size can't overflow. For x 10 and w 50
    // against a region from 30 to 100, x becomes 30 and w 30.
    long x0 = std::max<long>(x, r.min_x), y0 = std::max<long>(y, r.min_y);
    long x1 = std::min<long>(static_cast<long>(x) + w, r.max_x), y1 = std::min<long>(static_cast<long>(y) + h, r.max_y);
    if (x1 <= x0 || y1 <= y0)
        return false;
    x = static_cast<int>(x0);
    y = static_cast<int>(y0);
    w = static_cast<int>(x1 - x0);
    h = static_cast<int>(y1 - y0);
    return true;
}

// A mark of the link's own, over what the page drew.
void fill_page_window(GC gc, int x, int y, int w, int h) {
    XFillRectangle(G_display, page_win.win, gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    window_drawn_over(page_win.win, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
}

// Six pixels at full size, scaled down and rounded: 6 at shrink factor 1, 2 at 4, 1 at 12 and 0 at
// 13.
int underline_offset() { return static_cast<int>(6.0 / shrink() + 0.5); }
int underline_thickness() { return std::max(1, globals.page.h / 1000); }

void mark_link(const anchor &a, bool visited, int thickness) {
    GC gc = visited ? globals.gc.visited_linkcolor : globals.gc.linkcolor;
    if (G_display == nullptr || page_win.win == 0 || gc == nullptr)
        return;
    int offset = underline_offset();
    // The GC may still carry a clip mask, which would cut the mark off.
    XSetClipMask(G_display, gc, None);
    if (a.kind == 1) {
        // A frame one pixel outside the figure: its four sides.
        int x = a.ulx - 1, y = a.uly - 1, w = a.lrx - a.ulx + 2, h = a.lry - a.uly + 2;
        // The sides are clipped one by one, so a redraw that touches part of the frame paints just
        // that part.
        int sides[4][4] = {{x, y, w, 1}, {x, y + h - 1, w, 1}, {x, y, 1, h}, {x + w - 1, y, 1, h}};
        for (auto &sd : sides)
            if (clip_to_redraw_region(sd[0], sd[1], sd[2], sd[3]))
                fill_page_window(gc, sd[0] - current_win.base_x, sd[1] - current_win.base_y, sd[2], sd[3]);
        return;
    }
    // The line sticks out one pixel on both sides: ulx 10 and lrx 50 give x 9 and w 42. Clipping
    // is done in page pixels, and the window's base is taken off afterwards.
    int x = a.ulx - 1, y = a.lry + offset, w = a.lrx - a.ulx + 2, h = thickness;
    if (clip_to_redraw_region(x, y, w, h))
        fill_page_window(gc, x - current_win.base_x, y - current_win.base_y, w, h);
}

void expose_marker_band() {
    if (!marker_on_this_page() || marker.y < 0 || page_win.win == 0)
        return;
    Dimension clip_w = 0;
    if (globals.widgets.clip_widget != nullptr)
        XtVaGetValues(globals.widgets.clip_widget, XtNwidth, &clip_w, nullptr);
    clear_and_expose_page(0, marker.y - 3, clip_w, 10);
}

void erase_anchor_marker_now() {
    // The band is exposed while y still tells where it is; with y at -1 expose_marker_band would
    // return at once.
    expose_marker_band();
    marker.y = -1;
}

} // namespace

void htex_underline_links() {
    int thickness = underline_thickness();
    // The marker doesn't depend on link_style, so it is drawn before the test that skips the
    // underlines.
    if (marker_on_this_page() && marker.y > 0)
        draw_marker();
    if (!(resource.link_style & 1))
        return;
    for (int i = 0; i < info.curr_cnt && static_cast<size_t>(i) < info.anchors.size(); ++i) {
        const anchor &a = info.anchors[static_cast<size_t>(i)];
        // A link with no box recorded still has ulx at INT_MAX, and the sums in mark_link would
        // make nonsense of it.
        if (!a.href || a.ulx == INT_MAX)
            continue;
        bool visited = is_visited(current_page, i);
        debug_line(DBG_HTEX, "UNDERLINE: %d, %s is %s", i, a.href->c_str(),
                   visited ? "******* visited ****** " : "not visited");
        mark_link(a, visited, thickness);
    }
}

void htex_erase_anchormarker(XtPointer, XtIntervalId *) {
    if (debugging(DBG_EVENT))
        std::fputs("htex_erase_anchormarker called!\n", stderr);
    if (marker.timer == 0)
        return;
    // An Xt time-out fires once, so forgetting its id is enough; there is nothing to remove.
    marker.timer = 0;
    erase_anchor_marker_now();
}

void htex_show_anchor_marker(int y) {
    // The old marker goes before its time-out is forgotten.
    if (marker.timer != 0) {
        XtRemoveTimeOut(marker.timer);
        marker.timer = 0;
        erase_anchor_marker_now();
    }
    if (G_display != nullptr)
        XFlush(G_display);
    // Page and file name are stored with the position, since marker_on_this_page compares them
    // before the marker is drawn or its band exposed.
    marker.page = current_page;
    marker.filename = globals.dvi_name;
    marker.y = y;
    marker.x = marker_x();
    // The interval is in milliseconds, so the marker goes after five seconds.
    marker.timer = XtAppAddTimeOut(G_app_context, 5000, htex_erase_anchormarker, nullptr);
    // A jump within the page shown draws nothing by itself: the marker's
    // band is drawn again, and the marker with it.
    expose_marker_band();
}

void htex_redraw_anchor(int index) {
    if (index < 0 || static_cast<size_t>(index) >= info.anchors.size())
        return;
    const anchor &a = info.anchors[static_cast<size_t>(index)];
    // The walk below follows next_wrapped only and would miss the parts before this one, so the
    // whole page is drawn again instead.
    if (a.prev_wrapped != -1) {
        globals.ev.flags |= EV_NEWPAGE;
        if (G_display != nullptr)
            XSync(G_display, False);
        return;
    }
    int offset = underline_offset(), thickness = underline_thickness();
    // The link and each of its later parts, along the chain.
    std::vector<bool> seen(info.anchors.size());
    // seen ends the walk if the chain should lead back to a part already handled.
    for (int i = index; i >= 0 && static_cast<size_t>(i) < info.anchors.size() && !seen[static_cast<size_t>(i)];
         i = info.anchors[static_cast<size_t>(i)].next_wrapped) {
        seen[static_cast<size_t>(i)] = true;
        const anchor &p = info.anchors[static_cast<size_t>(i)];
        if (p.ulx == INT_MAX)
            continue;
        // Down to below the underline, which lies further down than 3
        // pixels at small shrink factors.
        int below = std::max(3, offset + thickness + 1);
        // Leaves a margin around the text: ulx 100 and lrx 200 clear 126 pixels from 80 on, up to
        // 206. Page pixels become window pixels by taking off the base.
        clear_and_expose_page(p.ulx - 20 - page_win.base_x, p.uly - 3 - page_win.base_y, p.lrx - p.ulx + 26,
                              p.lry - p.uly + 3 + below);
    }
}
