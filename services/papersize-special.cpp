// The paper-size special.
#include "services/papersize-special.h"

#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/resources.h"
#include "dvi/dvi-init.h"
#include "dvi/page-index.h"
#include "dvi/paper-size.h"
#include "dvi/prescan.h"
#include "services/special.h"

namespace {

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

const char *skip_blanks(const char *p) {
    while (*p == ' ')
        ++p;
    return p;
}

// A dimension times the magnification as a page size; 0 when it is none
// that a page can have.
int page_size(int dimen, double mag) {
    // Adding 0.5 rounds to nearest: 614 at 1.2 gives 737.3, so 737. The range is checked before
    // the cast, and the negated test also turns away a NaN.
    double v = dimen * mag + 0.5;
    if (!(v >= 1.0 && v <= static_cast<double>(max_page_extent)))
        return 0;
    return static_cast<int>(v);
}

} // namespace

int parse_papersize_dimen(const char **p) {
    const char *start = *p;
    const char *q = start;
    while ((*q >= '0' && *q <= '9') || *q == '.')
        ++q;
    std::string number(start, q);
    q = skip_blanks(q);
    if (is_lower(q[0]) && is_lower(q[1])) {
        *p = q + 2;
        // An overlong number counts as 0, but *p has already moved on, so the caller can still
        // read the next dimension.
        if (number.size() > 13)
            return 0;
        return dimen_to_pixels((number + q[0] + q[1]).c_str(), false);
    }
    *p = q;
    // The unit is then the last one of the text, as for "8.5,11in".
    return dimen_to_pixels(start, false);
}

// Each dimension moves p, so the width must be read before the height. The comma between them may
// be missing.
void papersize_special(const char *value) {
    if (paper_forced)
        return;
    const char *p = value;
    double mag = 1.0;
    if (*p == '*') {
        p = skip_blanks(p + 1);
        // dvi_mag is in thousandths: 1200 gives 1.2.
        mag = dvi_mag * 0.001;
    }
    int w = page_size(parse_papersize_dimen(&p), mag);
    p = skip_blanks(p);
    if (*p == ',')
        p = skip_blanks(p + 1);
    int h = page_size(parse_papersize_dimen(&p), mag);
    // One bad dimension rejects both, leaving the page's size untouched.
    if (w == 0 || h == 0) {
        pemu_warning("Invalid papersize special `%s'", printable_special(value).c_str());
        return;
    }
    // The page being prescanned is the one after the last page completed.
    int page = scanned_page + 1;
    if (page < 0 || page >= total_pages)
        return;
    pageinfo_set_page_width(page, w);
    pageinfo_set_window_width(page, w);
    pageinfo_set_page_height(page, h);
    pageinfo_set_window_height(page, h);
}
