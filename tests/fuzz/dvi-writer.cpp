// A DVI file as the DVI writer takes it: opened and indexed as the viewer
// does, then its pages written as a new file, all of them and every other
// one (headers, colours, anchors and fonts carried across skipped pages).
#include <cstdio>
#include <memory>

#include "dvi/dvi-init.h"
#include "dvi/page-index.h"
#include "services/dvi-writer.h"
#include "tests/fuzz/fuzz-support.h"

namespace {

using file_ptr = std::unique_ptr<FILE, int (*)(FILE *)>;

void write_pages(const std::string &path, page_selector selector) {
    file_ptr in(std::fopen(path.c_str(), "rb"), std::fclose);
    file_ptr out(std::tmpfile(), std::fclose);
    dvi_header h;
    dvi_error_code err = DVI_OK;
    if (!in || !out || !find_postamble(in.get(), h, &err))
        return;
    file_info files;
    files.dvi_in.fp = in.get();
    files.dvi_tmp.fp = out.get();
    print_info job;
    job.finfo = &files;
    job.selector = selector;
    select_pages(job);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::init();
    const std::string &path = fuzz::as_file(data, size, ".dvi");
    fuzz::surviving_fatal_errors([&] {
        dvi_error_code err = DVI_OK;
        if (!internal_open_dvi(path.c_str(), &err, false))
            return;
        for (int page = 0; page < total_pages; page += 2)
            pageinfo_set_marked(page, true);
        write_pages(path, nullptr);
        write_pages(path, page_is_marked);
    });
    return 0;
}
