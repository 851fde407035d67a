// The text of a page from the glyphs a text scan meets: spaces and line
// breaks from their positions, accents joined with their letters, ligatures
// expanded, and on request hyphens at line ends dropped. The same pass can
// collect the boxes of a stretch of the text (a search match) or keep only
// what lies inside a rectangle (a selection).
#ifndef PEMU_DVI_PAGE_TEXT_H
#define PEMU_DVI_PAGE_TEXT_H

#include <X11/Intrinsic.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dvi/draw-state.h"
#include "dvi/fonts.h"
#include "dvi/geom-scan.h"

// Corners inclusive, unshrunk pixels; empty: (INT_MAX, INT_MAX, 0, 0).
struct bbox {
    int left = INT_MAX, top = INT_MAX, right = 0, bottom = 0;
    bool operator==(const bbox &) const = default;
};

// The search engine's match: positions in the search buffer.
struct searchinfo {
    bool found = false;
    bool locked = false;
    int from_pos = -1; // 2147483647: from the end
    int to_pos = -1;
};

enum { SEARCH_UP = 0, SEARCH_DOWN = 1 };

// The one search request: what the Find dialog (or its stand-in) asks for,
// and what the search engine and the extraction keep in it.
struct search_settings {
    std::optional<std::string> searchterm; // as typed
    std::optional<std::string> utf8_term;  // the engine's: converted, folded
    std::string expanded_regexp;           // the engine's
    bool use_regexp = false;
    bool case_sensitive = false;
    bool ignore_hyphens = false;
    bool ignore_linebreaks = false;
    int direction = SEARCH_DOWN;
    searchinfo *search_state = nullptr;
    int popup_x = -1, popup_y = -1; // where the engine's popups go; -1: the window manager decides
    int from_page = 0;
    int hyphen_delta = 0; // bytes lost to dropped line-end hyphens before the match
    Widget message_window = nullptr; // the question the engine has open
};

// Where each of the (at most two) pages of the search buffer ends.
struct page_mapping_pair {
    int pageno = -1;
    int offset = -1; // just past the page's text and its "\n"
};

// What the passes over a page note for later steps over the same page, so
// that they need not scan it again: the buffer pass where it met hyphens at
// line ends (for hyphen_delta), the first match pass each step a match pass
// takes on the boxes of a match (most pages never show one).
struct text_trace {
    struct hyphen {
        int idx;     // text length where the hyphen was met
        bool joined; // dropped, the word joined across the line end
    };
    enum class step_kind : uint8_t { reset_if_from, new_box, extend };
    struct box_step {
        int first;               // the text length the step is taken at
        int16_t x, y, w, h;      // extend: the rectangle
        step_kind kind;
        uint8_t more;            // extend: also at each of the next text lengths up to first + more
        int last() const { return first + more; }
    };
    std::vector<hyphen> hyphens;
    std::vector<box_step> steps;
    bool boxes = false; // the steps are noted; not when a rectangle lies too far out for them
    size_t bytes() const { return hyphens.capacity() * sizeof(hyphen) + steps.capacity() * sizeof(box_step); }
};

// A page's text; the caller owns it and sets at most one of the three pass
// flags (none: plain text).
struct w_info {
    std::string txt_buf;       // UTF-8
    std::vector<bbox> bboxes;  // selection pass: bboxes[0] is the rectangle
    unsigned bboxes_idx = 0;   // the box being extended
    const page_mapping_pair *page_mapping = nullptr; // two entries
    search_settings *settings = nullptr;
    int buffer_offset = 0;     // where the page's text starts in the search buffer
    bool collect_match_boxes = false;
    bool build_search_buffer = false;
    bool select_in_box = false;
    text_trace *trace = nullptr; // buffer pass: its hyphens noted here when set; match pass: its steps
    unsigned curr_buf_idx() const { return static_cast<unsigned>(txt_buf.size()); }
};

// The next text scan starts a page afresh.
void reset_text_extraction();
// Called by the text scan for each character set from a pixel or Type 1
// font; state is currinf, baseline the pixel row, top = baseline minus the
// glyph's y offset, right = left + bitmap width - 1.
void text_store_char(uint32_t code, const draw_state &state, geom_scan_info *info, int baseline, int top,
                     int left, int right, const glyph &g);
// At each page start: a newline after text already there.
void text_add_newline(w_info *info);
// The code point of a character; expansion receives a replacement text
// instead when the font's encoding has one.
uint32_t t1_glyph_unicode(uint32_t code, const draw_state &state, std::string *expansion);

void reset_bboxes(w_info *info);
void reset_current_bbox(w_info *info);
void new_bbox(w_info *info);
void extend_bbox(w_info *info, int x, int y, int w, int h);
void text_delete_last_char(w_info *info);

bool in_open_range(int v, int from, int to);
bool char_center_in_box(int x, int y, int w, int h, const bbox &box);
bool y_center_in_range(int y, int h, const bbox &box);
// The match's positions relative to the page of the first mapping entry.
void text_page_offsets(const searchinfo &match, const page_mapping_pair *mapping, int *from, int *to);

// What the buffer pass of a page adds to settings->hyphen_delta, from its
// trace, for the page's text starting at buffer_offset.
void replay_hyphen_delta(const text_trace &trace, search_settings *settings, int buffer_offset);
// The match pass of a page from its trace: the boxes of the match of
// settings (the record's page_mapping as for a scan) go into match.
void replay_match_boxes(const text_trace &trace, w_info *match);

// The text of page into info: the extraction reset, the scan bracketed by
// the reading-state pair.
void scan_page_text(FILE *fp, w_info *info, int page);

// Glyph names of Type 1 fonts; none while Type 1 fonts are absent. The
// renderer's instance of a loaded font (-1: not loaded yet), and the name
// of a code in an instance.
struct text_t1_hooks {
    int (*t1lib_id)(const font *f) = nullptr;
    const char *(*char_name)(int id, unsigned char code) = nullptr;
};
extern text_t1_hooks text_t1;

#endif
