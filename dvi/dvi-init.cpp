// Opening a DVI file, indexing its pages and taking it over as the document
// shown.
#include "dvi/dvi-init.h"

#include <cerrno>
#include <string>

#include "base/globals.h"
#include "base/messages.h"
#include "base/resources.h"
#include "base/util.h"
#include "dvi/colors.h"
#include "dvi/dvi-buffer.h"
#include "dvi/dvi-draw.h"
#include "dvi/dvi-file-state.h"
#include "dvi/dvi-reader.h"
#include "dvi/page-index.h"
#include "dvi/paper-size.h"
#include "dvi/prescan.h"

// Opens a DVI file, follows its chain of pages and installs the result as the document shown.
// internal_open_dvi opens the stream, picks it or the temporary copy as bak_fp, and hands over to
// internal_init_dvi. That gathers the header and page index in local records, and the globals take
// their values only once these and the font definitions have succeeded. The per-file reset must
// come after that, because it depends on the new page count.
bool src_specials_seen = false;
double dimconv = 0;
double tpic_conv = 0;
uint32_t dvi_mag = 1000;

FILE *m_dvi_fp = nullptr;
struct stat m_dvi_stat = {};
int dvi_open_errno = 0;

namespace {

std::string dvi_property;

enum : unsigned { BOP = 139 };
// bop, ten counts, the pointer to the previous bop.
constexpr long bop_length = 1 + 40 + 4;

bool fail(dvi_error_code *err, dvi_error_code code) {
    *err = code;
    return false;
}

void take_over(const dvi_header &h, const std::vector<page_index_entry> &index) {
    dimconv = h.dimconv;
    tpic_conv = h.tpic_conv;
    dvi_mag = h.mag;
    total_pages = h.total_pages;
    pageinfo_deallocate();
    // The index holds one entry more than total_pages: the last keeps the default sizes and
    // belongs to no page.
    pageinfo_allocate(static_cast<int>(index.size()));
    for (int i = 0; i < static_cast<int>(index.size()); ++i) {
        const page_index_entry &e = index[static_cast<size_t>(i)];
        pageinfo_set_offset(i, e.offset);
        pageinfo_set_number(i, e.number);
        pageinfo_set_page_width(i, e.page_w);
        pageinfo_set_page_height(i, e.page_h);
        pageinfo_set_window_width(i, e.window_w);
        pageinfo_set_window_height(i, e.window_h);
    }
}

// What every new or reloaded document starts with. The per-document state
// of the prescan, the colours, source specials, the search, hyperlinks and the
// tool bar is reset here too once those exist.
void reset_per_file_state() {
    // A reload may have fewer pages: page index 7 of a file that now has 5 pages becomes 4. The
    // second test must follow this one, since with no pages this one gives -1.
    if (current_page >= total_pages)
        current_page = total_pages - 1;
    if (current_page < 0)
        current_page = 0;
    globals.warn_specials = resource.warn_spec;
    globals.src.fwd_box_page = -1;
    globals.pause.page_counts.clear();
    if (resource.pause && total_pages > 0)
        globals.pause.page_counts.assign(static_cast<size_t>(total_pages), 0);
    init_prescan();
    src_specials_seen = false;
    reset_papersize_special();
    forget_page_errors();
    if (dvi_window_procs.show_titles != nullptr)
        dvi_window_procs.show_titles(globals.dvi_name);
    if (dvi_window_procs.pages_changed != nullptr)
        dvi_window_procs.pages_changed();
}

} // namespace

dvi_window_procedures dvi_window_procs;

file_stamp stamp_of(const struct stat &st) {
    file_stamp s;
    s.size = static_cast<long long>(st.st_size);
    s.sec = static_cast<long long>(st.st_mtim.tv_sec);
    s.nsec = st.st_mtim.tv_nsec;
    return s;
}

file_stamp current_stamp(const char *path) {
    struct stat st;
    if (stat(path, &st) != 0)
        return {};
    return stamp_of(st);
}

// The return value alone tells success: err still holds DVI_UNKNOWN_ERROR when a stream is
// returned. The caller owns that stream and must close it; every failing path closes it here.
FILE *open_dvi_candidate(const char *path, dvi_error_code *err, struct stat *st) {
    *err = DVI_UNKNOWN_ERROR;
    FILE *fp = fopen_regular_file(path, "rb");
    if (fp == nullptr) {
        dvi_open_errno = errno;
        *err = errno == EISDIR ? DVI_IS_DIRECTORY : DVI_NO_SUCH_FILE;
        return nullptr;
    }
    if (fstat(fileno(fp), st) != 0) {
        // Saved before fclose, which may change errno.
        dvi_open_errno = errno;
        std::fclose(fp);
        *err = DVI_NO_SUCH_FILE;
        return nullptr;
    }
    // The refusals below are not system errors, so no errno from an earlier attempt may linger.
    dvi_open_errno = 0;
    if (S_ISDIR(st->st_mode)) {
        std::fclose(fp);
        *err = DVI_IS_DIRECTORY;
        return nullptr;
    }
    if (st->st_size == 0) {
        std::fclose(fp);
        *err = DVI_EMPTY_FILE;
        return nullptr;
    }
    return fp;
}

// The stream held so far is closed before the new one is tried, so after a failure m_dvi_fp is
// null.
bool file_exists_p(const char *path, dvi_error_code *err) {
    close_dvi_file();
    m_dvi_fp = open_dvi_candidate(path, err, &m_dvi_stat);
    return m_dvi_fp != nullptr;
}

void close_dvi_file() {
    if (m_dvi_fp == nullptr)
        return;
    // Without a temporary copy both pointers name one stream, and bak_fp would dangle after the
    // fclose. A bak_fp that is the copy stays as it is.
    if (globals.dvi_file.bak_fp == m_dvi_fp)
        globals.dvi_file.bak_fp = nullptr;
    std::fclose(m_dvi_fp);
    m_dvi_fp = nullptr;
}

bool prepare_pages(FILE *fp, const dvi_header &h, std::vector<page_index_entry> &index, dvi_error_code *err) {
    page_index_entry defaults;
    defaults.page_w = paper_width();
    defaults.page_h = paper_height();
    defaults.window_w = h.doc_w;
    defaults.window_h = h.doc_h;
    // Every page starts with the default sizes; the prescan changes those that
    // paper-size specials set.
    index.assign(static_cast<size_t>(h.total_pages) + 1, defaults);

    dvi_reader r(fp);
    long offset = h.last_page_offset;
    long limit = h.post_offset; // each bop lies wholly before the one after it
    for (int i = h.total_pages - 1; i >= 0; --i) {
        unsigned op = 0;
        // A bop takes 45 bytes, so with limit 1000 the last offset accepted is 955. Since limit
        // drops to each accepted offset, the offsets strictly decrease, and a chain that loops or
        // points forward ends in an error. The test comes before the seek so that a negative
        // pointer is never used.
        if (offset < 0 || offset > limit - bop_length || !r.seek(offset) || !r.byte(op))
            return fail(err, DVI_CORRUPTED);
        if (op != BOP)
            return fail(err, DVI_PAGE_NO_BOP);
        int32_t count0 = 0, previous = 0;
        // Only the first of the ten counts is kept, as the page number; the 36 bytes skipped are
        // the other nine, four bytes each.
        if (!r.signed_n(4, count0) || !r.skip(36) || !r.signed_n(4, previous))
            return fail(err, DVI_CORRUPTED);
        index[static_cast<size_t>(i)].offset = offset;
        index[static_cast<size_t>(i)].number = count0;
        limit = offset;
        // The pointer read from the first page is stored but never checked, because the loop ends
        // there.
        offset = previous;
    }
    return true;
}

bool internal_init_dvi(dvi_error_code *err, bool load_fonts) {
    FILE *fp = globals.dvi_file.bak_fp;
    if (fp == nullptr)
        return fail(err, DVI_UNKNOWN_ERROR);
    dvi_header h;
    std::vector<page_index_entry> index;
    if (!check_dvi_file(fp, h, err) || !prepare_pages(fp, h, index, err) ||
        !define_document_fonts(h, load_fonts, err))
        return false;
    // Nothing from here on can fail, so a file refused above leaves the unit factors and page
    // index of the previous document in place.
    take_over(h, index);
    reset_per_file_state();
    if (dvi_window_procs.forget_matches != nullptr)
        dvi_window_procs.forget_matches();
    return true;
}

bool internal_open_dvi(const char *path, dvi_error_code *err, bool load_fonts) {
    close_dvi_file();
    dvi_forget_buffer();
    if (!file_exists_p(path, err))
        return false;
    globals.dvi_file.bak_fp = m_dvi_fp;
    if (temp_copy_in_use()) {
        // When no copy can be made, bak_fp stays on the DVI file itself and loading goes on from
        // there.
        if (FILE *copy = make_temp_copy(m_dvi_fp))
            globals.dvi_file.bak_fp = copy;
    }
    // The stamp comes from the status read at opening rather than from a fresh look at the path,
    // so a file replaced during the load can still be told from the one opened.
    globals.dvi_file.time = stamp_of(m_dvi_stat);
    if (!internal_init_dvi(err, load_fonts)) {
        // The copy may hold the new file by now: nothing is read from it until
        // a load succeeds.
        close_dvi_file();
        globals.dvi_file.bak_fp = nullptr;
        return false;
    }
    full_reset_colors();
    return true;
}

void init_page() {
    unsigned s = static_cast<unsigned>(page_win.shrinkfactor > 0 ? page_win.shrinkfactor : 1);
    // Rounds up, then adds 2 pixels: 2550 unshrunk pixels at shrink factor 4 give 2553 / 4 = 638,
    // and so a width of 640. A factor of zero or below counts as 1, which avoids a division by
    // zero.
    globals.page.w = static_cast<int>((static_cast<unsigned>(globals.page.unshrunk_w) + s - 1) / s + 2);
    globals.page.h = static_cast<int>((static_cast<unsigned>(globals.page.unshrunk_h) + s - 1) / s + 2);
}

void set_dvi_property() { dvi_property = globals.dvi_name; }
const std::string &get_dvi_property() { return dvi_property; }
