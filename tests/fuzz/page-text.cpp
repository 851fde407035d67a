// The text of a document's pages as the viewer takes it: each page's text
// in both export formats, the text inside a rectangle (the selection), the
// pages saved as text, and the search's steps for a term.
//   input: option bits, rectangle, the term up to a NUL byte, the DVI file
#include <cstdio>
#include <string>

#include "base/globals.h"
#include "dvi/offscreen.h"
#include "dvi/page-index.h"
#include "dvi/page-text.h"
#include "services/print-info.h"
#include "services/search.h"
#include "services/text-export.h"
#include "tests/fuzz/fuzz-support.h"

namespace {

constexpr int max_pages = 16;

void each_page_text(FILE *sink) {
    for (int page = 0; page < total_pages && page < max_pages; ++page) {
        w_info text;
        scan_page_text(globals.dvi_file.bak_fp, &text, page);
        for (int format : {3, 4})
            write_page_text(text, 0, sink, format);
    }
}

// The rectangle's corners from one byte: a part of the page's first inch or
// the whole page.
std::string selection(uint8_t corners) {
    current_page = 0;
    if (corners == 0)
        return get_text_selection(0, 0, 100000, 100000);
    int left = (corners & 15) * 40, top = (corners >> 4) * 40;
    return get_text_selection(left, top, left + 300, top + 200);
}

void save_as_text() {
    file_info files;
    files.dvi_in.fp = globals.dvi_file.bak_fp;
    files.txt_out.name = fuzz::own_directory() + "/pages.txt";
    print_info job;
    job.finfo = &files;
    job.selector = page_in_range;
    job.to = max_pages - 1;
    for (int format : {3, 4})
        save_text_to_file(format, job);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::init();
    if (size < 3)
        return 0;
    static FILE *sink = std::fopen("/dev/null", "w");
    int bits = data[0];
    uint8_t corners = data[1];
    std::string rest(reinterpret_cast<const char *>(data) + 2, size - 2);
    size_t end = rest.find('\0');
    if (end == std::string::npos)
        return 0;
    std::string term = rest.substr(0, end);
    const std::string &path = fuzz::as_file(data + 3 + end, size - 3 - end, ".dvi");
    fuzz::surviving_fatal_errors([&] {
        if (!offscreen_open(path.c_str()))
            return;
        each_page_text(sink);
        (void)selection(corners);
        save_as_text();
        // A long document is searched a few pages far.
        fuzz::search_steps(term, bits & 15, (bits & 16) != 0, (bits & 32) ? corners % 8 : 4 * max_pages);
    });
    fuzz::forget_document();
    return 0;
}
