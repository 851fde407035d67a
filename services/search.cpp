// The text search engine.
#include "services/search.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstring>
#include <regex.h>
#include <strings.h>
#include <vector>

#include "base/globals.h"
#include "base/messages.h"
#include "base/resources.h"
#include "base/string-utils.h"
#include "base/text-encoding.h"
#include "base/unicode.h"
#include "dvi/dvi-draw.h"
#include "dvi/draw-target.h"
#include "dvi/dvi-init.h"
#include "dvi/page-index.h"
#include "dvi/x-target.h"
#include "services/kept-text.h"

// Searches the text of a DVI file, plain or by regular expression, one match per call. dvi_search
// is the entry: it works out what changed since the last call, converts and compiles the term if
// needed, then moves page by page. search_adjust_offsets keeps the text of the current page and a
// neighbour in search_buffer, one of the two matchers looks in it from from_pos, and
// search_match_found turns the hit into boxes on the page. Positions count bytes in search_buffer,
// so code that adds or drops text there has to move the saved positions and page_mapping along.
search_settings search_request;
search_ui_procedures search_ui;

namespace {

// As from_pos this means a backward search that starts behind the last character; the backward
// matchers cut it down to the text's length, and code that shifts positions must leave it alone,
// since adding to it would overflow.
constexpr int FROM_END = 2147483647;

searchinfo match_state;

// The search window: the text of at most two consecutive pages.
w_info search_buffer;
// Slot 0 is the earlier page and slot 1 the later one; -1 marks an empty slot. offset is where the
// page's text ends in search_buffer, its closing newline included: pages of 100 and 50 bytes give
// offsets 101 and 152.
page_mapping_pair page_mapping[2];

// The shown match.
w_info match_record;
// Null while no match is shown, otherwise the address of match_record; erasing goes through it, so
// it must be handled before match_record is overwritten.
w_info *m_info = nullptr;
int match_page = -1;
bool match_area_new = true;

file_stamp last_dvi_time;
bool searched_before = false;
bool last_case_sensitive = false, last_ignore_hyphens = false, last_ignore_linebreaks = false;
std::string text_encoding;
bool have_encoding = false;
std::optional<std::string> last_searchterm;
// 2 is neither direction and means that no search has run, so the first one is not taken for a
// change of direction.
int last_direction = 2;
// A forward match moves from_pos on to its end, so its start is kept here for the case that the
// next search goes backward.
int last_match_start = -1;
bool page_changed = false;
// Where a cancelled step stopped: the next step with the same term goes on
// there unless the user turned the page.
int cancelled_page = -1;

struct compiled_regexp {
    regex_t re;
    // regfree may run only on an expression that regcomp accepted, so this is set after a success
    // and cleared on freeing.
    bool valid = false;
    ~compiled_regexp() {
        if (valid)
            regfree(&re);
    }
};
compiled_regexp search_regex;

GC highlight_gc = nullptr;
bool highlight_gc_inverted = false;

const char *const regexp_shorthands[][2] = {
    {"\\w", "[[:alnum:]]"}, {"\\W", "[^[:alnum:]]"}, {"\\d", "[[:digit:]]"},
    {"\\D", "[^[:digit:]]"}, {"\\s", "[[:space:]]"}, {"\\S", "[^[:space:]]"},
};

// Clears locked however a step ends.
struct step_lock {
    searchinfo &info;
    // A second dvi_search entered while a step runs sees locked and returns at once; the
    // destructor frees the state on each of the step's many returns.
    explicit step_lock(searchinfo &i) : info(i) { info.locked = true; }
    ~step_lock() { info.locked = false; }
    step_lock(const step_lock &) = delete;
    step_lock &operator=(const step_lock &) = delete;
};

unsigned poll_events() { return search_ui.poll != nullptr ? search_ui.poll(EV_NOWAIT) : 0; }

void bell() {
    if (G_display != nullptr && globals.widgets.top_level != nullptr)
        XBell(G_display, 0);
}

void popup(search_settings *settings, message_kind kind, const std::string &text) {
    if (search_ui.popup != nullptr)
        search_ui.popup(kind, settings->popup_x, settings->popup_y, text);
    else
        popup_notice(nullptr, kind, nullptr, "%s", text.c_str());
}

void status_append(int timeout, const char *text) {
    if (search_ui.status_append != nullptr)
        search_ui.status_append(timeout, text, text);
    else
        status_notice(timeout, "%s", text);
}

bool starts_with_nocase(const std::string &s, const char *prefix) {
    return strncasecmp(s.c_str(), prefix, std::strlen(prefix)) == 0;
}

// "\n" becomes a newline; "\\n" stays a backslash and "n".
void normalize_newlines(std::string &t) {
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        // Three characters are tested first: taken one at a time, the first backslash would be
        // copied and the second would join the n into a newline.
        if (t[i] == '\\' && i + 2 < t.size() && t[i + 1] == '\\' && t[i + 2] == 'n') {
            out += "\\n";
            i += 2;
        } else if (t[i] == '\\' && i + 1 < t.size() && t[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += t[i];
        }
    }
    t = out;
}

uint32_t code_at(const std::string &t, size_t at, size_t *len) {
    uint32_t code = 0;
    // Bytes that do not decode count as one byte with code 0, so that loops over the text still
    // move on.
    int n = utf8_to_ucs4(t.data() + at, &code, t.size() - at);
    *len = n > 0 ? static_cast<size_t>(n) : 1;
    return n > 0 ? code : 0;
}

// The page text has no blanks between ideographs, so the term loses those
// next to one.
void drop_blanks_at_ideographs(std::string &t) {
    std::string out;
    uint32_t before = 0;
    for (size_t i = 0; i < t.size();) {
        if (t[i] == ' ' || t[i] == '\n') {
            size_t end = i;
            while (end < t.size() && (t[end] == ' ' || t[end] == '\n'))
                ++end;
            size_t len = 0;
            uint32_t after = end < t.size() ? code_at(t, end, &len) : 0;
            // before is the last character that was no blank, so a run of blanks is judged by its
            // two neighbours: it stays between two Latin letters and goes as soon as one side is
            // an ideograph.
            if (!is_ideograph(before) && !is_ideograph(after))
                out.append(t, i, end - i);
            i = end;
            continue;
        }
        size_t len = 0;
        before = code_at(t, i, &len);
        out.append(t, i, len);
        i += len;
    }
    t = out;
}

std::string expand_shorthands(const std::string &term) {
    std::string t = term;
    for (const auto &pair : regexp_shorthands) {
        size_t at = 0;
        for (;;) {
            debug_line(DBG_FIND, "searching for |%s| at offset %lu", pair[0], static_cast<unsigned long>(at));
            size_t found = t.find(pair[0], at);
            if (found == std::string::npos)
                break;
            // A backslash in front makes this an escaped backslash followed by a plain letter, so
            // it is stepped over.
            if (found > 0 && t[found - 1] == '\\') {
                at = found + 2;
                continue;
            }
            debug_line(DBG_FIND, "Regexp: mapping %s to %s", pair[0], pair[1]);
            t.replace(found, 2, pair[1]);
            // Going on behind the inserted class keeps its own text out of the search: \d+ becomes
            // [[:digit:]]+ and the next look starts at the plus sign.
            at = found + std::strlen(pair[1]);
        }
    }
    debug_line(DBG_FIND, "Expanded regex: |%s|", t.c_str());
    return t;
}

bool search_term_to_utf8(search_settings *settings, const std::string &encoding) {
    // Cleared first, so that a failed iconv conversion or folding leaves no term and the next
    // dvi_search converts again instead of using an old one.
    settings->utf8_term.reset();
    const std::string &term = *settings->searchterm;
    std::string converted;
    if (starts_with_nocase(encoding, "iso-8859-1") || starts_with_nocase(encoding, "iso8859-1")) {
        // A Latin-1 character takes at most two bytes in UTF-8 and the end one more: a term of 10
        // bytes needs up to 21, and 22 are given.
        size_t capacity = 2 * (term.size() + 1);
        std::string out(capacity, '\0');
        int n = str_latin1_to_utf8(term.c_str(), out.data(), capacity);
        if (n < 0) {
            bell();
            popup(settings, MSG_ERROR,
                  xasprintf("Shouldn't happen: search term `%s' is too long (> %d)", term.c_str(),
                            static_cast<int>(capacity)));
            settings->search_state->locked = false;
            settings->utf8_term = "";
            return false;
        }
        converted.assign(out.c_str());
    } else if (starts_with_nocase(encoding, "utf-8") || starts_with_nocase(encoding, "utf8")) {
        converted = term;
    } else {
        std::optional<std::string> c = iconv_convert_string(encoding.c_str(), "utf-8", term);
        if (!c)
            return false;
        converted = *c;
    }
    debug_line(DBG_FIND, "UTF-8 search term: |%s|", converted.c_str());
    normalize_newlines(converted);
    debug_line(DBG_FIND, "UTF-8 search term after normalizing newline: |%s|", converted.c_str());
    if (!settings->case_sensitive) {
        // Shorthands first: folding would turn "\W" into "\w". Their
        // classes are lower case already.
        if (settings->use_regexp)
            converted = expand_shorthands(converted);
        if (!utf8_lowercase(converted))
            return false;
        debug_line(DBG_FIND, "Lowercased UTF-8 search term: |%s|", converted.c_str());
    }
    drop_blanks_at_ideographs(converted);
    settings->utf8_term = converted;
    return true;
}

void report_regexp_error(search_settings *settings, const std::string &reason, bool executing) {
    bell();
    popup(settings, MSG_ERROR,
          xasprintf("Could not %s regular expression \"%s\": %s\n", executing ? "execute" : "compile",
                    settings->searchterm ? settings->searchterm->c_str() : "", reason.c_str()));
}

// The regular expressions run in a UTF-8 locale, so that a class or "."
// matches a whole character; LC_ALL goes back to the start-up locale after.
class utf8_locale {
public:
    utf8_locale() {
        // Read once, before the first switch to UTF-8, so that later objects restore the start-up
        // locale too. It is copied because a later setlocale may overwrite the returned string.
        static const std::string start = setlocale(LC_ALL, nullptr) != nullptr ? setlocale(LC_ALL, nullptr) : "C";
        start_ = start;
        std::string wanted = utf8_locale_name(start_);
        debug_line(DBG_FIND, "current locale: |%s|, utf8 version: |%s|", start_.c_str(), wanted.c_str());
        active_ = setlocale(LC_ALL, wanted.c_str()) != nullptr || setlocale(LC_ALL, "C.utf8") != nullptr;
        if (!active_)
            tried_ = wanted;
    }
    ~utf8_locale() {
        setlocale(LC_ALL, start_.c_str());
        // LC_ALL has set the number format as well; this puts the decimal point back to a dot.
        setlocale(LC_NUMERIC, "C");
    }
    utf8_locale(const utf8_locale &) = delete;
    utf8_locale &operator=(const utf8_locale &) = delete;
    bool active() const { return active_; }
    std::string failure() const { return "no UTF-8 locale (neither " + tried_ + " nor C.utf8 can be set)"; }

private:
    std::string start_, tried_;
    bool active_ = false;
};

// What the C library's compiler makes of an expression grows with the
// product of nested repetitions ("a{100}{100}{100}", "a++++...": "+"
// copies its operand once): a term of a few dozen characters took it to
// gigabytes. The weight is the size of that product over the expression's
// atoms; an expression above max_regexp_weight is not compiled.
constexpr double max_regexp_weight = 65536;

// The end of the bracket expression that opens at i.
size_t bracket_end(const std::string &re, size_t i) {
    // A "]" directly after "[" or "[^" is a member, not the end, so []a] ends at index 3. Inner
    // [:...:] forms are jumped over whole, which makes [[:alpha:]] end at index 10. Without an end
    // the length comes back, and that ends the caller's loop too.
    size_t j = i + 1;
    if (j < re.size() && re[j] == '^')
        ++j;
    if (j < re.size() && re[j] == ']')
        ++j;
    for (; j < re.size() && re[j] != ']'; ++j)
        if (re[j] == '[' && j + 1 < re.size() && std::strchr(":.=", re[j + 1]) != nullptr) {
            size_t close = re.find(std::string(1, re[j + 1]) + "]", j + 2);
            if (close == std::string::npos)
                return re.size();
            j = close + 1;
        }
    return j;
}

// The bound of the interval that opens at i ("{n}", "{n,}", "{n,m}") and the
// position after it; 0 when it is no interval.
double interval_bound(const std::string &re, size_t i, size_t *after) {
    size_t j = i + 1;
    auto number = [&] {
        double n = 0;
        for (; j < re.size() && re[j] >= '0' && re[j] <= '9'; ++j)
            n = n * 10 + (re[j] - '0');
        return n;
    };
    size_t digits = j;
    double low = number(), high = low;
    if (j == digits)
        return 0;
    if (j < re.size() && re[j] == ',') {
        ++j;
        size_t more = j;
        high = number();
        if (j == more)
            high = low + 1;
    }
    if (j >= re.size() || re[j] != '}')
        return 0;
    *after = j + 1;
    // {3} gives 3, {2,5} gives 5, and {2,} counts as one more than its lower bound, 3. {0} is
    // raised to 1, because 0 tells the caller that no interval was found; after is set just in the
    // successful case.
    return std::max(high, 1.0);
}

// Walks the expression with a stack of open groups. A closed group becomes one atom of its content
// plus 1, and operators behind an atom work on last alone: in (ab){10}{10} the group weighs 3,
// then 30, then 300. A plus sign doubles, while * and ? add 1.
double regexp_weight(const std::string &re) {
    struct group {
        double done = 0; // the atoms before the last
        double last = 0; // the last atom, repeated as its operators say
    };
    // The outermost level stays on the stack to the end: a closing parenthesis without a partner
    // is counted as an atom instead of popping it.
    std::vector<group> open(1);
    auto atom = [&](double w) {
        open.back().done += open.back().last;
        open.back().last = w;
    };
    for (size_t i = 0; i < re.size(); ++i) {
        char c = re[i];
        size_t after = 0;
        double bound = c == '{' ? interval_bound(re, i, &after) : 0;
        if (c == '\\') {
            ++i;
            atom(1);
        } else if (c == '[') {
            i = bracket_end(re, i);
            atom(1);
        } else if (c == '(') {
            open.emplace_back();
        } else if (c == ')' && open.size() > 1) {
            double w = open.back().done + open.back().last + 1;
            open.pop_back();
            atom(w);
        } else if (c == '|') {
            // Adds an empty atom, so that an operator after the bar cannot multiply the branch
            // before it.
            atom(0);
        } else if (c == '*' || c == '?') {
            open.back().last += 1;
        } else if (c == '+') {
            open.back().last *= 2;
        } else if (bound > 0) {
            open.back().last *= bound;
            i = after - 1;
        } else {
            atom(1);
        }
        // Ends the walk early, since long chains of bounds would let the number grow without need.
        if (open.back().done + open.back().last > max_regexp_weight)
            return open.back().done + open.back().last;
    }
    double total = 0;
    for (const group &g : open)
        total += g.done + g.last;
    return total;
}

bool search_compile_regexp(search_settings *settings) {
    debug_line(DBG_FIND, "compiling regexp ...");
    if (search_regex.valid) {
        debug_line(DBG_FIND, "freeing old regexp ...");
        regfree(&search_regex.re);
        search_regex.valid = false;
    }
    // Here the shorthands of a case-sensitive term are expanded; a folded term had them replaced
    // before folding.
    settings->expanded_regexp = expand_shorthands(*settings->utf8_term);
    utf8_locale locale;
    if (!locale.active()) {
        report_regexp_error(settings, locale.failure(), false);
        return false;
    }
    // An expression above the limit never reaches regcomp; it gets the code for lack of space, so
    // that the reporting below serves both cases.
    int code = regexp_weight(settings->expanded_regexp) > max_regexp_weight
                   ? REG_ESIZE
                   : regcomp(&search_regex.re, settings->expanded_regexp.c_str(), REG_EXTENDED | REG_NEWLINE);
    if (code != 0) {
        char text[512];
        regerror(code, &search_regex.re, text, sizeof text);
        report_regexp_error(settings, text, false);
        return false;
    }
    // Set last: when a compile fails, valid stays false, and further steps with the same term
    // report the error in dvi_search instead of matching.
    search_regex.valid = true;
    return true;
}

// The text of a page for the search, keeping what a damaged page gives.
void scan_for_search(w_info &record, int page) {
    try {
        page_error_point faults_end_the_page(true);
        scan_page_text(globals.dvi_file.bak_fp, &record, page);
    } catch (const dvi_page_error &e) {
        report_page_error(page, e);
    }
}

// The options that shape a page's text for the search.
unsigned text_options(const search_settings *settings) {
    // The key of the kept pages: two searches share a page's text when these three options agree.
    // Case-sensitive with line breaks ignored gives 1 + 4 = 5. Direction and use_regexp are left
    // out because they do not change the text.
    return (settings->case_sensitive ? 1u : 0u) | (settings->ignore_hyphens ? 2u : 0u) |
           (settings->ignore_linebreaks ? 4u : 0u);
}

// The page's text for the search buffer, scanned and kept the first time.
const kept_page &page_for_search(search_settings *settings, int buffer_offset, int page) {
    kept_text &kept = search_kept_text();
    unsigned options = text_options(settings);
    if (const kept_page *k = kept.find(page, options)) {
        // No scan runs for a kept page, so the hyphen count that dvi_search uses to move its
        // positions is worked out from the kept trace.
        replay_hyphen_delta(k->trace, settings, buffer_offset);
        return *k;
    }
    // Scanned into a buffer made with room for a page like the last one,
    // which then goes to the kept page as it is.
    static w_info record;
    text_trace trace;
    record.txt_buf.clear();
    record.build_search_buffer = true;
    record.settings = settings;
    record.buffer_offset = buffer_offset;
    record.trace = &trace;
    scan_for_search(record, page);
    // The matchers read up to a zero byte.
    for (char &c : record.txt_buf)
        if (c == '\0')
            c = ' ';
    kept_page made;
    made.text = std::move(record.txt_buf);
    made.trace = std::move(trace);
    // After the move the string's content is unspecified, so a fresh one takes its place, with
    // room for the last page and an eighth more: 4000 bytes lead to 4500.
    record.txt_buf = std::string();
    record.txt_buf.reserve(made.text.size() + made.text.size() / 8);
    static kept_page unkept; // a page larger than the bound
    kept.keep(page, options, std::move(made));
    const kept_page *k = kept.find(page, options);
    if (k == nullptr) {
        // Works only if keep leaves a page it refuses in made. The reference then returned lasts
        // until the next such page, so the caller copies the text at once.
        unkept = std::move(made);
        return unkept;
    }
    return *k;
}

bool search_fill_buffer(search_settings *settings, page_mapping_pair &entry, int buffer_offset, int page,
                        bool forwards) {
    if (buffer_offset < 0)
        pemu_assert_fail("buffer_offset >= 0", "buffer_offset must have been initialized");
    debug_line(DBG_FIND, "scanning page: %d; from_pos: %d", page, settings->search_state->from_pos);
    // Asked before the scan, so that a cancel leaves the buffer and the slot as they are.
    if (poll_events() & EV_GE_FIND_CANCEL) {
        debug_line(DBG_FIND, "interrupted!!");
        return false;
    }
    const std::string &text = page_for_search(settings, buffer_offset, page).text;
    if (forwards) {
        // The newline behind a page keeps its last line apart from the next page, and lets ^ match
        // at that page's first character.
        search_buffer.txt_buf.append(text).append(1, '\n');
        entry.offset = static_cast<int>(search_buffer.txt_buf.size());
    } else {
        // Slot 1 still holds its old end after this; the caller has to run grow_by_front_page to
        // move it.
        search_buffer.txt_buf.insert(0, 1, '\n');
        search_buffer.txt_buf.insert(0, text);
        entry.offset = static_cast<int>(text.size() + 1);
    }
    entry.pageno = page;
    return true;
}

void empty_buffer() {
    search_buffer.txt_buf.clear();
    search_buffer.bboxes.clear();
    search_buffer.bboxes_idx = 0;
}

// Positions that count in the buffer grow when a page comes in front.
void grow_by_front_page(searchinfo *info, bool with_to) {
    // With a front page of 101 bytes, slot 1's end goes from 51 to 152 and a from_pos of 20 to
    // 121, the same character as before. FROM_END stays, being no place in the buffer.
    page_mapping[1].offset += page_mapping[0].offset;
    if (info->from_pos != FROM_END) {
        info->from_pos += page_mapping[0].offset;
        if (with_to)
            info->to_pos += page_mapping[0].offset;
        if (last_match_start >= 0)
            last_match_start += page_mapping[0].offset;
    }
    debug_line(DBG_FIND, "new offsets: from=%d, to=%d", info->from_pos, info->to_pos);
}

bool search_adjust_offsets(search_settings *settings, int p) {
    // Brings the window to page p: going forward, p normally sits in slot 0 with p + 1 behind it,
    // going backward in slot 1 with p - 1 before it, where such a neighbour exists. Pages already
    // there are reused, so a step to the next page scans one page. False means that a fill was
    // cancelled.
    searchinfo *info = settings->search_state;
    bool forwards = settings->direction == SEARCH_DOWN;
    if (page_mapping[0].pageno == p) {
        if (page_mapping[1].pageno == p)
            return true;
        if (!forwards && p > 0) {
            if (page_mapping[0].offset <= 0)
                pemu_assert_fail("page_mapping[0].offset > 0", "info->curr_buf_idx mustn't become negative!");
            // Cuts off the page after p; p then moves to slot 1, so a window of pages 3 and 4
            // becomes 2 and 3. from_pos may now lie behind the text; the backward matchers limit
            // it to the text's length.
            search_buffer.txt_buf.resize(static_cast<size_t>(page_mapping[0].offset));
            page_mapping[1] = page_mapping[0];
            page_mapping[0] = {-1, -1};
            if (!search_fill_buffer(settings, page_mapping[0], 0, p - 1, false))
                return false;
            grow_by_front_page(info, true);
        } else if (page_mapping[1].pageno != p + 1 && p + 1 < total_pages) {
            return search_fill_buffer(settings, page_mapping[1], page_mapping[0].offset, p + 1, true);
        }
        return true;
    }
    if (page_mapping[1].pageno == p) {
        if (forwards && p + 1 < total_pages) {
            // A backward search from the first page leaves the front slot
            // empty: nothing lies before this page's text then.
            int removed = page_mapping[0].pageno >= 0 ? page_mapping[0].offset : 0;
            search_buffer.txt_buf.erase(0, static_cast<size_t>(removed));
            int offset = page_mapping[1].offset - removed;
            if (offset < 0)
                pemu_assert_fail("offset >= 0", "new index mustn't be negative!\n");
            page_mapping[0] = {page_mapping[1].pageno, offset};
            page_mapping[1] = {-1, -1};
            // Positions lose the length of the dropped page and stop at 0, the start of p. With
            // ends at 101 and 152, a failed plain search for 5 bytes leaves from_pos at 148, which
            // becomes 47: an occurrence that runs on into p + 1 can still be found there.
            info->from_pos = std::max(0, info->from_pos - removed);
            info->to_pos = std::max(0, info->to_pos - removed);
            if (last_match_start >= 0)
                last_match_start = std::max(0, last_match_start - removed);
            return search_fill_buffer(settings, page_mapping[1], page_mapping[0].offset, p + 1, true);
        }
        if (page_mapping[0].pageno != p - 1 && p > 0) {
            if (!search_fill_buffer(settings, page_mapping[0], 0, p - 1, false))
                return false;
            grow_by_front_page(info, false);
        }
        return true;
    }
    empty_buffer();
    if (forwards) {
        if (!search_fill_buffer(settings, page_mapping[0], 0, p, true))
            return false;
        page_mapping[1] = {-1, -1};
        if (p + 1 < total_pages)
            return search_fill_buffer(settings, page_mapping[1], page_mapping[0].offset, p + 1, true);
        return true;
    }
    page_mapping[0] = {-1, -1};
    // The appending form is used though the search goes backward, because the buffer is empty; the
    // page before it then goes in front and shifts the end of slot 1.
    if (!search_fill_buffer(settings, page_mapping[1], 0, p, true))
        return false;
    if (p > 0) {
        if (!search_fill_buffer(settings, page_mapping[0], page_mapping[1].offset, p - 1, false))
            return false;
        grow_by_front_page(info, false);
    }
    return true;
}

void search_match_plain(search_settings *settings) {
    searchinfo *info = settings->search_state;
    const std::string &text = search_buffer.txt_buf;
    const std::string &term = *settings->utf8_term;
    long s = info->from_pos == -1 ? 0 : info->from_pos;
    size_t found = std::string::npos;
    if (settings->direction == SEARCH_DOWN) {
        if (static_cast<size_t>(s) <= text.size()) {
            const void *at = memmem(text.data() + s, text.size() - static_cast<size_t>(s), term.data(), term.size());
            if (at != nullptr) {
                found = static_cast<size_t>(static_cast<const char *>(at) - text.data());
            } else if (text.size() >= term.size()) {
                // Only an occurrence that runs on into the next page can
                // start behind this: the window's next move skips the rest.
                info->from_pos = std::max(static_cast<int>(s), static_cast<int>(text.size() - term.size() + 1));
            }
        }
    } else {
        // An occurrence must end at or before the limit, and the last such one wins: for abc in
        // abcabc, limit 6 gives position 3 and limit 5 gives 0.
        size_t limit = std::min(static_cast<size_t>(s), text.size());
        for (size_t at = text.find(term); at != std::string::npos && at + term.size() <= limit;
             at = text.find(term, at + term.size()))
            found = at;
    }
    info->found = found != std::string::npos;
    if (info->found) {
        info->from_pos = static_cast<int>(found);
        info->to_pos = static_cast<int>(found + term.size());
    }
}

// One character on: a match of length 0 must not stop inside a character.
size_t next_char(const std::string &text, size_t at) {
    size_t len = 0;
    code_at(text, at, &len);
    return at + len;
}

// regexec from at; "^" matches only where a line begins.
int exec_at(const std::string &text, size_t at, regmatch_t *m) {
    int flags = at > 0 && text[at - 1] != '\n' ? REG_NOTBOL : 0;
    return regexec(&search_regex.re, text.c_str() + at, 1, m, flags);
}

// False means an error that has been reported; no match is true with found unset, so the caller
// goes on to the next page.
bool search_match_regexp(search_settings *settings) {
    searchinfo *info = settings->search_state;
    const std::string &text = search_buffer.txt_buf;
    // Matching needs the same kind of locale as the compile, or classes and . would work on single
    // bytes.
    utf8_locale locale;
    info->found = false;
    if (!search_regex.valid)
        return false;
    if (!locale.active()) {
        report_regexp_error(settings, locale.failure(), true);
        return false;
    }
    size_t s = info->from_pos == -1 ? 0 : static_cast<size_t>(info->from_pos);
    regmatch_t m[1];
    auto failed = [&](int code) {
        char reason[512];
        regerror(code, &search_regex.re, reason, sizeof reason);
        report_regexp_error(settings, reason, true);
        return false;
    };
    if (settings->direction == SEARCH_DOWN) {
        while (s < text.size()) {
            int code = exec_at(text, s, m);
            if (code == REG_NOMATCH)
                return true;
            if (code != 0)
                return failed(code);
            // An empty match has nothing to show, so the search resumes one character behind it:
            // x* on abc passes 0, 1 and 2 and ends without a hit.
            if (m[0].rm_eo == m[0].rm_so) {
                s = next_char(text, s + static_cast<size_t>(m[0].rm_so));
                continue;
            }
            info->found = true;
            info->from_pos = static_cast<int>(s + static_cast<size_t>(m[0].rm_so));
            info->to_pos = static_cast<int>(s + static_cast<size_t>(m[0].rm_eo));
            debug_line(DBG_FIND, "match from %d to %d", info->from_pos, info->to_pos);
            return true;
        }
        return true;
    }
    // regexec runs forward only, so the matches are taken in turn from the start until one passes
    // the limit, and kept_from trails one match behind. With matches 2-4, 10-12 and 20-22 and a
    // limit of 15, the third ends the loop and 10-12 is the result.
    size_t limit = std::min(s, text.size());
    size_t q = 0;
    long cur_from = -1, cur_to = -1, kept_from = -1, kept_to = -1;
    while (limit >= q) {
        kept_from = cur_from;
        kept_to = cur_to;
        debug_line(DBG_FIND, "backup values: %ld, %ld; curr_pos: %lu", kept_from, kept_to,
                   static_cast<unsigned long>(q));
        int code;
        for (;;) {
            // Skipping empty matches can carry q past the end, where c_str() + q must not be read.
            code = q <= text.size() ? exec_at(text, q, m) : REG_NOMATCH;
            if (code != 0 || m[0].rm_eo != m[0].rm_so)
                break;
            if (q >= text.size()) {
                code = REG_NOMATCH;
                break;
            }
            q = next_char(text, q + static_cast<size_t>(m[0].rm_so));
        }
        if (code == REG_NOMATCH) {
            // The last match found ends at or before the limit.
            kept_from = cur_from;
            kept_to = cur_to;
            break;
        }
        if (code != 0)
            return failed(code);
        size_t old = q;
        cur_from = static_cast<long>(q + static_cast<size_t>(m[0].rm_so));
        cur_to = static_cast<long>(q + static_cast<size_t>(m[0].rm_eo));
        q = static_cast<size_t>(cur_to);
        debug_line(DBG_FIND, "updating pos: %lu -> %lu; from_pos: %lu", static_cast<unsigned long>(old),
                   static_cast<unsigned long>(q), static_cast<unsigned long>(limit));
    }
    if (kept_from >= 0) {
        info->found = true;
        info->from_pos = static_cast<int>(kept_from);
        info->to_pos = static_cast<int>(kept_to);
        debug_line(DBG_FIND, "remembering from-to: %d - %d", info->from_pos, info->to_pos);
    }
    return true;
}

int shrink_factor() { return page_win.shrinkfactor > 0 ? page_win.shrinkfactor : 1; }

struct window_rect {
    int x, y, w, h;
};

window_rect box_to_window(const bbox &b) {
    // Positions round to the nearest window pixel and sizes round up, then a margin is added. At
    // shrink 4, left 100, right 139, top 200 and bottom 219 give x 24, y 49, width 14 and height
    // 10.
    int s = shrink_factor(), h = s / 2;
    return {(b.left + h) / s - 1, (b.top + h) / s - 1, (b.right - b.left + s - 1) / s + 4,
            (b.bottom - b.top + s - 1) / s + 5};
}

// The boxes of the match, up to the end mark.
template <typename F> void for_each_box(const w_info *record, F f) {
    for (unsigned i = 0; i <= record->bboxes_idx && i < record->bboxes.size(); ++i) {
        const bbox &b = record->bboxes[i];
        if (b.left > 2147483646)
            break;
        f(b);
    }
}

bool clip_to_redraw_region(window_rect &r) {
    const redraw_box &region = globals.redraw_region;
    int x0 = std::max(r.x, region.min_x), y0 = std::max(r.y, region.min_y);
    int x1 = std::min(r.x + r.w, region.max_x), y1 = std::min(r.y + r.h, region.max_y);
    if (x1 <= x0 || y1 <= y0)
        return false;
    r = {x0, y0, x1 - x0, y1 - y0};
    return true;
}

void clear_and_expose_rect(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0)
        return;
    clear_and_expose(page_win, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
}

// With the magnifier up, a drawing pass may be for another window; the match boxes on the page
// window are then left alone.
bool drawing_elsewhere() { return magnifier_win.win != 0 && current_win.win != page_win.win; }

void free_match(w_info *record) {
    record->txt_buf.clear();
    record->bboxes.clear();
    record->bboxes_idx = 0;
}

// With erase the highlight is removed and the record emptied; without it the boxes are just made
// ready for the next drawing and the match stays.
void search_highlight_match(w_info *record, bool erase) {
    if (record == nullptr || drawing_elsewhere())
        return;
    // A page half drawn reaches the window before its boxes are cleared.
    hand_over_page_window();
    for_each_box(record, [&](const bbox &b) {
        window_rect r = box_to_window(b);
        if (resource.match_inverted) {
            // Inverting twice gives the first picture back, so a box must be clear before it is
            // drawn inverted again. After the first pass just the part inside the redraw region is
            // cleared, and without an expose event.
            if (erase || match_area_new) {
                clear_and_expose_rect(r.x, r.y, r.w, r.h);
            } else if (clip_to_redraw_region(r)) {
                debug_line(DBG_FIND, "ERASING box: x %d, y %d, w %d, h %d", r.x, r.y, r.w, r.h);
                if (G_display != nullptr && page_win.win != 0)
                    XClearArea(G_display, page_win.win, r.x, r.y, static_cast<unsigned>(r.w),
                               static_cast<unsigned>(r.h), False);
            }
        } else if (erase) {
            // Only the frame is cleared, as four strips 2 pixels thick around the lines that
            // search_draw_match_boxes draws: a box at 24,49 sized 14 by 10 has its bottom line at
            // y 60, and the last strip covers rows 59 and 60.
            clear_and_expose_rect(r.x - 1, r.y - 1, 2, r.h + 3);
            clear_and_expose_rect(r.x - 1, r.y - 1, r.w + 2, 2);
            clear_and_expose_rect(r.x + r.w - 1, r.y - 1, 2, r.h + 3);
            clear_and_expose_rect(r.x - 1, r.y + r.h, r.w + 2, 2);
        }
    });
    if (erase) {
        free_match(record);
        match_area_new = true;
        if (record == m_info) {
            m_info = nullptr;
            match_page = -1;
        }
    } else {
        match_area_new = false;
    }
}

GC get_highlight_gc() {
    bool inverted = resource.match_inverted;
    if (highlight_gc != nullptr && highlight_gc_inverted != inverted) {
        XFreeGC(G_display, highlight_gc);
        highlight_gc = nullptr;
    }
    if (highlight_gc == nullptr) {
        highlight_gc = inverted ? set_or_create_gc(nullptr, GXinvert, resource.fore_Pixel, resource.back_Pixel)
                                : set_or_create_gc(nullptr, GXcopy, resource.hl_Pixel, resource.back_Pixel);
        if (!inverted)
            XSetLineAttributes(G_display, highlight_gc, 2, LineSolid, CapRound, JoinRound);
        highlight_gc_inverted = inverted;
    }
    return highlight_gc;
}

void search_draw_match_boxes(w_info *record) {
    if (G_display == nullptr || page_win.win == 0)
        return;
    if (resource.match_inverted && drawing_elsewhere())
        return;
    // The inversion works on what the window shows.
    hand_over_page_window();
    GC gc = get_highlight_gc();
    int s = shrink_factor();
    for_each_box(record, [&](const bbox &b) {
        // Only an empty box has nothing to show: a tall page's lower boxes do.
        if (b.right < b.left || b.bottom < b.top) {
            debug_line(DBG_FIND, "skipping box: x %d, y %d", b.left, b.top);
            return;
        }
        window_rect r = box_to_window(b);
        debug_line(DBG_FIND, "DRAWING box: x %d, y %d, w %d, h %d; shrink: %d", r.x, r.y, r.w, r.h, s);
        if (resource.match_inverted) {
            window_rect c = r;
            if (clip_to_redraw_region(c)) {
                debug_line(DBG_FIND, "CLIPPED box: x %d, y %d, w %d, h %d", c.x, c.y, c.w, c.h);
                XFillRectangle(G_display, page_win.win, gc, c.x, c.y, static_cast<unsigned>(c.w),
                               static_cast<unsigned>(c.h));
            }
        } else {
            // After the first point these are steps, not places: from 24,49 with width 14 and
            // height 10 the line runs to 38,49, then 38,60, 24,60 and back.
            XPoint points[5] = {{static_cast<short>(r.x), static_cast<short>(r.y)},
                                {static_cast<short>(r.w), 0},
                                {0, static_cast<short>(r.h + 1)},
                                {static_cast<short>(-r.w), 0},
                                {0, static_cast<short>(-(r.h + 1))}};
            XDrawLines(G_display, page_win.win, gc, points, 5, CoordModePrevious);
        }
        if (magnifier_win.win == 0 && search_ui.scroll_into_view != nullptr)
            search_ui.scroll_into_view(r.x + r.w, r.x, r.y + r.h, r.y);
    });
}

void print_match_context(const std::string &text, int from, int to, int page, int adding) {
    if (!debugging(DBG_FIND))
        return;
    std::fprintf(stderr, "MATCH from pos %d to %d:\n", from, to);
    std::fprintf(stderr, "*** match_page: %d, adding: %d\n", page, adding);
    int before = std::max(0, from - 10);
    std::fprintf(stderr, "%.*s", from - before, text.c_str() + before);
    std::fprintf(stderr, "\n        >>%.*s<<\n          ", to - from, text.c_str() + from);
    size_t end = text.find('\n', static_cast<size_t>(to));
    if (end == std::string::npos)
        end = text.size();
    std::fprintf(stderr, "%.*s\n", static_cast<int>(end - static_cast<size_t>(to)), text.c_str() + to);
}

// The boxes of the match on page into match_record: from the page's kept
// steps, or by a scan that notes them for the next match there.
void match_boxes(search_settings *settings, int page) {
    kept_text &kept = search_kept_text();
    unsigned options = text_options(settings);
    const kept_page *k = kept.find(page, options);
    if (k != nullptr && k->trace.boxes) {
        replay_match_boxes(k->trace, &match_record);
        return;
    }
    static text_trace steps;
    steps = text_trace{};
    steps.boxes = true;
    // Steps are noted only for a page that is kept, as there is no other place to store them.
    match_record.trace = k != nullptr ? &steps : nullptr;
    scan_for_search(match_record, page);
    if (k != nullptr)
        kept.keep_steps(page, options, std::move(steps));
}

void search_match_found(search_settings *settings) {
    searchinfo *info = settings->search_state;
    int page, adding = 0;
    bool runs_over;
    // A match belongs to the page where it starts. With ends at 101 and 152, one from 95 to 104 is
    // on slot 0's page and runs over; one from 110 is on slot 1's. An empty slot 0 has offset -1,
    // so the second branch is taken.
    if (info->from_pos < page_mapping[0].offset) {
        page = page_mapping[0].pageno;
        runs_over = info->to_pos > page_mapping[0].offset;
    } else {
        if (info->from_pos >= page_mapping[1].offset)
            pemu_assert_fail("from_pos < page_mapping[1].offset", "to_pos should be smaller than page_mapping[1].offset!");
        page = page_mapping[1].pageno;
        adding = page_mapping[0].offset;
        runs_over = info->to_pos > page_mapping[1].offset;
    }
    if (runs_over)
        status_notice(10, "Match from page %d to %d", page + 1, page + 2);
    else
        status_notice(10, "Match on page %d", page + 1);
    print_match_context(search_buffer.txt_buf, info->from_pos, info->to_pos, page, adding);
    if (page != current_page && search_ui.goto_page != nullptr)
        search_ui.goto_page(page);
    // Must come before match_record is reset: m_info points to it, and without its boxes the old
    // highlight could not be cleared.
    search_highlight_match(m_info, true);
    match_record = w_info{};
    match_record.collect_match_boxes = true;
    match_record.settings = settings;
    match_record.page_mapping = page_mapping;
    match_boxes(settings, page);
    m_info = &match_record;
    match_page = page;
    if (search_ui.allow_scroll != nullptr)
        search_ui.allow_scroll();
    // The union of the boxes is drawn afresh with the highlight.
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for_each_box(m_info, [&](const bbox &b) {
        window_rect r = box_to_window(b);
        x0 = std::min(x0, r.x);
        y0 = std::min(y0, r.y);
        x1 = std::max(x1, r.x + r.w);
        y1 = std::max(y1, r.y + r.h);
    });
    if (x0 < x1 && y0 < y1)
        clear_and_expose_rect(x0, y0, x1 - x0, y1 - y0);
}

void restart_cb(XtPointer arg) { search_restart(static_cast<search_settings *>(arg)); }
void end_cb(XtPointer arg) { search_end(static_cast<search_settings *>(arg)); }

void ask_wrap_around(search_settings *settings) {
    bool forwards = settings->direction == SEARCH_DOWN;
    status_append(10, "... searched to end of file.");
    search_highlight_match(m_info, true);
    // Unlocked before the question, since the answer may run search_restart, whose dvi_search
    // would return at once on a locked state.
    settings->search_state->locked = false;
    std::string text = xasprintf("Searched %s of file without finding the pattern.\nStart again from the %s of the file?",
                                 forwards ? "forward to end" : "backward to beginning", forwards ? "beginning" : "end");
    if (search_ui.question != nullptr)
        settings->message_window =
            search_ui.question(settings->popup_x, settings->popup_y, text, restart_cb, end_cb, settings);
    else
        popup_notice(nullptr, MSG_QUESTION, nullptr, "%s", text.c_str());
    debug_line(DBG_GUI, "message_window: %p\n", static_cast<void *>(settings->message_window));
}

void start_anew(search_settings *settings) {
    searchinfo *info = settings->search_state;
    debug_line(DBG_FIND, "re-initializing scan info!");
    page_mapping[0] = page_mapping[1] = {-1, -1};
    empty_buffer();
    if (settings->direction == SEARCH_DOWN)
        info->from_pos = info->to_pos = 0;
    else
        info->from_pos = info->to_pos = FROM_END;
    last_match_start = -1;
    debug_line(DBG_FIND, "from_pos initialized with: %d", info->from_pos);
}

void cancelled() { status_append(5, "- cancelled."); }

// A buffer position moved by the hyphens a changed option drops or keeps;
// none and "from the end" stay what they are.
int moved_position(int pos, int delta) {
    if (pos < 0 || pos == FROM_END)
        return pos;
    return std::max(0, pos + delta);
}

} // namespace

void search_options_from_bits(search_settings &settings, int bits) {
    // Flags add up: 6 is a case-sensitive backward search, and 8 sets both ignore options
    // together.
    settings.use_regexp = (bits & 1) != 0;
    settings.case_sensitive = (bits & 2) != 0;
    settings.direction = (bits & 4) != 0 ? SEARCH_UP : SEARCH_DOWN;
    settings.ignore_linebreaks = settings.ignore_hyphens = (bits & 8) != 0;
}

std::string utf8_locale_name(const std::string &name) {
    // The charset is replaced and a modifier kept: de_DE.ISO-8859-1@euro and de_DE@euro both
    // become de_DE.utf8@euro, and de_DE becomes de_DE.utf8. A dot behind the @ belongs to the
    // modifier, not to a charset.
    size_t dot = name.find('.');
    size_t at = name.find('@');
    if (dot == std::string::npos || (at != std::string::npos && at < dot)) {
        if (at == std::string::npos)
            return name + ".utf8";
        return name.substr(0, at) + ".utf8" + name.substr(at);
    }
    return name.substr(0, dot) + ".utf8" + (at != std::string::npos ? name.substr(at) : "");
}

// Runs one step up to the next match, the file's end, a cancel or an error. State from the last
// step is compared with settings first, and the order matters: positions are adjusted for
// direction and options, then start_anew overrides them if the old window no longer counts.
void dvi_search(search_settings *settings) {
    if (settings->search_state == nullptr)
        settings->search_state = &match_state;
    searchinfo *info = settings->search_state;
    if (info->locked) {
        debug_line(DBG_FIND, "LOCKED");
        return;
    }
    step_lock lock(*info);
    bool anew = false;
    if (!searched_before) {
        searched_before = true;
        last_case_sensitive = settings->case_sensitive;
        last_ignore_hyphens = settings->ignore_hyphens;
        last_ignore_linebreaks = settings->ignore_linebreaks;
        last_dvi_time = globals.dvi_file.time;
        anew = true;
    } else if (!(globals.dvi_file.time == last_dvi_time)) {
        last_dvi_time = globals.dvi_file.time;
        // Pages kept from the old file content no longer fit, and neither do buffer positions.
        search_kept_text().drop_all();
        anew = true;
    }
    // From here to the next match search_is_match_page answers no, while m_info may still hold the
    // old boxes so that they can be cleared.
    match_page = -1;
    if (search_ui.raise_popups != nullptr && search_ui.raise_popups()) {
        debug_line(DBG_GUI, "Still open message windows to deal with, returning ...");
        return;
    }
    if (!settings->searchterm)
        pemu_assert_fail("settings->searchterm != NULL", "settings->term mustn't be NULL!");
    if (settings->searchterm->empty()) {
        popup(settings, MSG_ERROR, "Empty search term");
        return;
    }
    debug_line(DBG_FIND, "dvi_search: Searching for |%s| from page %d", settings->searchterm->c_str(),
               settings->from_page);
    debug_line(DBG_FIND, "  settings: down = %d, re = %d, case = %d", settings->direction, settings->use_regexp,
               settings->case_sensitive);
    if (page_changed) {
        // Cleared after the early returns above, so a page turn is not lost when a step ends
        // before it gets here.
        page_changed = false;
        anew = true;
    }
    if (!have_encoding) {
        text_encoding = get_text_encoding();
        have_encoding = true;
    }
    bool new_term = false;
    if (!settings->utf8_term || !last_searchterm || *settings->searchterm != *last_searchterm) {
        if (!search_term_to_utf8(settings, text_encoding))
            return;
        last_searchterm = settings->searchterm;
        new_term = true;
    }
    if (settings->utf8_term->empty()) {
        popup(settings, MSG_WARNING, "Search term is empty after UTF-8 conversion!");
        return;
    }
    if (settings->direction != last_direction && last_direction != 2 && info->from_pos != FROM_END &&
        info->from_pos != -1) {
        debug_line(DBG_FIND, "changed direction! from_pos: %d", info->from_pos);
        // The shown match is skipped in either direction. For a match from 30 to 35, turning
        // forward starts at 35, and turning backward sets the limit to 30, taken from
        // last_match_start because from_pos already stands at the end.
        if (settings->direction == SEARCH_DOWN) {
            info->from_pos = info->to_pos;
            debug_line(DBG_FIND, "DOWN; new from_pos: %d", info->from_pos);
        } else {
            info->from_pos = last_match_start == -1 ? 0 : last_match_start;
            debug_line(DBG_FIND, "UP; new from_pos: %d", info->from_pos);
        }
    }
    // Turned round where no position counts (a backward search that ran out
    // at the first page leaves "from the end"): this page is searched anew
    // in the new direction.
    if (settings->direction != last_direction && last_direction != 2 &&
        (info->from_pos == FROM_END || info->from_pos == -1))
        anew = true;
    last_direction = settings->direction;
    bool hyphens_changed = false;
    if (settings->case_sensitive != last_case_sensitive || settings->ignore_hyphens != last_ignore_hyphens ||
        settings->ignore_linebreaks != last_ignore_linebreaks) {
        hyphens_changed = settings->ignore_hyphens != last_ignore_hyphens;
        last_case_sensitive = settings->case_sensitive;
        last_ignore_hyphens = settings->ignore_hyphens;
        last_ignore_linebreaks = settings->ignore_linebreaks;
        // These options change the page text, so the buffer has to be filled again. from_pos is
        // first made relative to its own page: with slot 0 ending at 101, 130 becomes 29. The term
        // is converted again because folding depends on case_sensitive.
        empty_buffer();
        if (page_mapping[0].offset >= 0 && info->from_pos >= page_mapping[0].offset && info->from_pos != FROM_END) {
            info->from_pos -= page_mapping[0].offset;
            debug_line(DBG_FIND, "from_pos: %d", info->from_pos);
        }
        page_mapping[0] = page_mapping[1] = {-1, -1};
        if (!search_term_to_utf8(settings, text_encoding))
            return;
        new_term = true;
    }
    if (anew)
        start_anew(settings);
    if (settings->use_regexp && new_term && !search_compile_regexp(settings))
        return;
    if (settings->use_regexp && !search_regex.valid) {
        // The term's expression did not compile and is not compiled again.
        report_regexp_error(settings, "the expression did not compile", false);
        return;
    }
    // The upper bound is kept at 0 or more, so a page count of 0 still gives clamp a valid range.
    int p = std::clamp(settings->from_page, 0, std::max(0, total_pages - 1));
    if (cancelled_page >= 0 && !anew && !new_term && cancelled_page < total_pages)
        p = cancelled_page;
    cancelled_page = -1;
    for (;;) {
        status_notice(10, "Searching on page %d", p + 1);
        settings->hyphen_delta = 0;
        if (!search_adjust_offsets(settings, p) || (poll_events() & EV_GE_FIND_CANCEL)) {
            cancelled_page = p;
            cancelled();
            return;
        }
        if (hyphens_changed) {
            debug_line(DBG_FIND, "adjusting offset by %d", settings->hyphen_delta);
            // Switching hyphens to ignored takes them out of the text, so a count of 3 turns
            // position 120 into 117; switching back turns 120 into 123.
            int delta = settings->ignore_hyphens ? -settings->hyphen_delta : settings->hyphen_delta;
            info->from_pos = moved_position(info->from_pos, delta);
            info->to_pos = moved_position(info->to_pos, delta);
            debug_line(DBG_FIND, "NEW from_pos: %d; to_pos: %d", info->from_pos, info->to_pos);
            hyphens_changed = false;
        }
        if (settings->use_regexp) {
            if (!search_match_regexp(settings))
                return;
        } else {
            search_match_plain(settings);
        }
        if (poll_events() & EV_GE_FIND_CANCEL) {
            cancelled_page = p;
            cancelled();
            return;
        }
        if (info->found) {
            search_match_found(settings);
            // Forward, the next step goes on behind this match; backward, from_pos stays at its
            // start, which is the next limit.
            if (settings->direction == SEARCH_DOWN) {
                last_match_start = info->from_pos;
                info->from_pos = info->to_pos;
            }
            return;
        }
        bool forwards = settings->direction == SEARCH_DOWN;
        if (forwards ? p + 1 < total_pages : p > 0) {
            p += forwards ? 1 : -1;
            debug_line(DBG_FIND, "continuing on page %d", p);
            search_highlight_match(m_info, true);
            continue;
        }
        ask_wrap_around(settings);
        return;
    }
}

void search_signal_page_changed() {
    // The next dvi_search then starts anew on from_page instead of going on in its window.
    page_changed = true;
    cancelled_page = -1;
}

void search_reset_info() {
    debug_line(DBG_FIND, "resetting info!");
    search_kept_text().drop_all();
    // Forgets the match without touching the window; m_info must go too, as match_record is now
    // empty.
    free_match(&match_record);
    m_info = nullptr;
    match_page = -1;
    match_area_new = true;
}

bool search_is_match_page(int page) { return m_info != nullptr && match_page == page; }

void search_erase_match(bool erase) { search_highlight_match(m_info, erase); }

void search_redraw_match() {
    if (m_info != nullptr)
        search_draw_match_boxes(m_info);
}

void search_restart(search_settings *settings) {
    debug_line(DBG_FIND, "restart search!");
    std::string term;
    // A term the dialog supplies takes the place of the stored one.
    if (search_ui.dialog_term != nullptr && search_ui.dialog_term(&term)) {
        settings->searchterm = term;
    } else if (!settings->searchterm) {
        std::fprintf(stderr, "%s: Warning: Got NULL searchterm in search_restart()!\n", globals.program_name.c_str());
        return;
    }
    searchinfo *info = settings->search_state;
    bool forwards = settings->direction == SEARCH_DOWN;
    settings->from_page = forwards ? 0 : std::max(0, total_pages - 1);
    info->from_pos = info->to_pos = forwards ? -1 : FROM_END;
    settings->message_window = nullptr;
    // This makes dvi_search empty its window and set the positions for the direction, so it begins
    // on the new from_page.
    search_signal_page_changed();
    dvi_search(settings);
}

void search_end(search_settings *settings) {
    settings->search_state->from_pos = settings->search_state->to_pos = -1;
    debug_line(DBG_FIND, "search ended; current_page: %d", current_page);
    settings->from_page = current_page;
    search_signal_page_changed();
    settings->message_window = nullptr;
    status_notice(5, "Search stopped.");
}

std::string get_text_selection(int left, int top, int right, int bottom) {
    w_info record;
    record.select_in_box = true;
    // Here the box is input: the area whose text the scan is to collect in txt_buf.
    record.bboxes = {{left, top, right, bottom}};
    scan_for_search(record, current_page);
    return record.txt_buf;
}

void install_search_hooks() {
    search_request.search_state = &match_state;
    highlight_procs.on_page = search_is_match_page;
    // Passes false: the boxes are prepared for the redraw, but the match is kept.
    highlight_procs.erase = [] { search_erase_match(false); };
    highlight_procs.redraw = search_redraw_match;
    dvi_window_procs.forget_matches = search_reset_info;
}
