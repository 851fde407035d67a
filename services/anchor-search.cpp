// Going to a named anchor: an HTML-style "<a name" special or a PostScript
// named destination.
#include <cstring>

#include "base/globals.h"
#include "base/messages.h"
#include "base/notices.h"
#include "base/string-utils.h"
#include "dvi/page-index.h"
#include "services/page-walk.h"
#include "services/source-special.h"

// Finds the page and height of a named anchor and takes the view there. One walk skims pages from
// the first on until a special matches; a second scans just that page to learn the vertical
// position. Both passes compare against pending_anchor, not against the argument of
// anchor_search(), so it must hold the name before the call. The page, box and marker hooks run
// only after both passes succeed.
std::string pending_anchor;

namespace {

bool starts_with_nocase(const char *p, const char *end, const char *keyword) {
    size_t n = std::strlen(keyword);
    // The length is tested first, so the comparison stays inside a special that need not end in
    // NUL.
    return static_cast<size_t>(end - p) >= n && memicmp(p, keyword, n) == 0;
}

bool html_anchor_matches(const char *p, const char *end, const std::string &target) {
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    if (!starts_with_nocase(p, end, "<a name"))
        return false;
    p += 7;
    while (p < end && (*p == ' ' || *p == '='))
        ++p;
    bool quoted = p < end && *p == '"';
    if (quoted)
        ++p;
    // The name runs to the ">" that closes the tag, and its quote.
    size_t drop = quoted ? 2 : 1;
    // For <a name="sec1"> what is left here is sec1"> with 6 characters; dropping 2 leaves sec1.
    // Without the check below, a shorter rest would wrap the unsigned subtraction.
    size_t left = static_cast<size_t>(end - p);
    if (left < drop)
        return false;
    return target.compare(0, std::string::npos, p, left - drop) == 0;
}

bool ps_destination_matches(const char *p, const char *end, const std::string &target) {
    std::string_view rest(p, static_cast<size_t>(end - p));
    size_t view = rest.find("/View");
    if (view == std::string_view::npos)
        return false;
    // Searching from /View on passes over parentheses before it: "/View [/XYZ H.V] /Dest (sec.1)
    // cvn" yields sec.1.
    size_t open = rest.find('(', view);
    if (open == std::string_view::npos)
        return false;
    size_t close = rest.find(')', open + 1);
    if (close == std::string_view::npos)
        return false;
    return rest.substr(open + 1, close - open - 1) == target;
}

bool anchor_matches(char *text, size_t length, void *) {
    return anchor_special_matches(text, length, pending_anchor);
}

struct marker_state {
    bool found = false;
    int y = 0; // may lie above the page: headers start there
};

void anchor_special_cb(geom_scan_info *info, const char *text, size_t length) {
    if (!anchor_special_matches(text, length, pending_anchor))
        return;
    auto *st = callback_data<marker_state>(info);
    int s = page_win.shrinkfactor > 0 ? page_win.shrinkfactor : 1;
    // The position carries 16 fraction bits: 600 << 16 at shrink factor 3 gives 200.
    st->y = (currinf.pos.dvi_v / s) >> 16;
    st->found = true;
    geom_scan_stop();
}

void null_box_cb(geom_scan_info *, int, int, int, int) {}

} // namespace

// Prefixes match in either case, the anchor name itself only exactly. The offset 15 is "ps:" (3)
// plus "sdict begin " (12).
bool anchor_special_matches(const char *text, size_t length, const std::string &target) {
    const char *end = text + length;
    if (starts_with_nocase(text, end, "html:"))
        return html_anchor_matches(text + 5, end, target);
    if (starts_with_nocase(text, end, "ps:") && starts_with_nocase(text + 3, end, "sdict begin "))
        return ps_destination_matches(text + 15, end, target);
    return false;
}

void anchor_search(const char *text) {
    pemu_assert(text != nullptr, "Argument to anchor_search() musn't be NULL");
    debug_line(DBG_HTEX, "Entering anchor_search(%s)", text);
    int page = -1;
    {
        page_walk walk(globals.dvi_file.bak_fp);
        // The lowest page with a match wins; page stays -1 when there is none.
        for (int p = 0; p < total_pages && page < 0; ++p)
            if (walk.skim(p, anchor_matches, nullptr, true))
                page = p;
    }
    if (page < 0) {
        if (src_procs.bell != nullptr)
            src_procs.bell();
        status_notice(10, "Error: Anchor \"%s\" not found.", printable_special(text).c_str());
        return;
    }
    marker_state st;
    geom_callbacks cb(anchor_special_cb, null_box_cb, &st);
    page_walk(globals.dvi_file.bak_fp).scan(page, cb.info);
    if (!st.found) {
        pemu_error("%s:%d: shouldn't happen: geom_scan_part() failed to re-find the link.", "anchor-search.cpp",
                   __LINE__);
        return;
    }
    // The page changes first because st.y is a height on that page. Each hook may be null.
    if (src_procs.goto_page != nullptr)
        src_procs.goto_page(page);
    if (src_procs.page_visited != nullptr)
        src_procs.page_visited(page);
    if (src_procs.show_box != nullptr)
        src_procs.show_box(-1, 0, st.y, st.y);
    if (src_procs.show_anchor_marker != nullptr)
        src_procs.show_anchor_marker(st.y);
    // Reached only on success; the early returns leave the name set.
    pending_anchor.clear();
}
