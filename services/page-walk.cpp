/*
 * Reads any page of the open DVI file from its beginning, for a search by specials or by geometry.
 * Both ways in refuse a null file or a page out of range, then reset the shared currinf and seek
 * to the page. Faults thrown while reading end that page quietly. currinf is left changed, and the
 * destructor of page_walk puts it back.
 */
#include "services/page-walk.h"

#include "dvi/dvi-buffer.h"
#include "dvi/dvi-init.h"
#include "dvi/fonts.h"
#include "dvi/page-index.h"

void page_walk::start(int page) {
    // A drawing given up inside a virtual font's macro leaves currinf on the
    // macro: read the page at DVI level, from the file.
    currinf.pos = dvi_position{};
    currinf.fnum_table = dvi_fnum_table;
    currinf.fnum_table_len = DVI_FNUM_TABLE_LEN;
    currinf.fnum_list = &dvi_fnum_list;
    currinf.virtual_font = nullptr;
    currinf.buf_pos = currinf.buf_end = dvi_buffer;
    dvi_set_macro_overrun(0);
    dvi_resume_at(currinf, pageinfo_get_offset(page));
}

bool page_walk::skim(int page, special_callback cb, void *data, bool stop_on_hit) {
    if (fp_ == nullptr || page < 0 || page >= total_pages)
        return false;
    start(page);
    try {
        page_error_point faults_end_the_page(true);
        return spcl_scan(cb, data, stop_on_hit, fp_);
    } catch (const dvi_page_error &) {
        return false;
    }
}

void page_walk::scan(int page, geom_scan_info &info) {
    if (fp_ == nullptr || page < 0 || page >= total_pages)
        return;
    start(page);
    try {
        page_error_point faults_end_the_page(true);
        // Leaving through geom_scan_done is a normal early end.
        geom_scan_part(geom_do_char, fp_, &info, geom_scan_base_frame(), dimconv);
    } catch (const geom_scan_done &) {
    } catch (const dvi_page_error &) {
    }
}
