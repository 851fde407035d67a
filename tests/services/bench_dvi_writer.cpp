// Benchmark: writing the shared documents anew with the DVI writer, all
// pages and every other one, as a job for marked pages does. Prints pages
// read per second and the size written. It judges nothing.
//   bench_dvi_writer [file.dvi ...]   (default: the shared documents)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "dvi/dvi-init.h"
#include "dvi/page-index.h"
#include "services/dvi-writer.h"
#include "tests/dvi/bench-env.h"

namespace {

// Pages read per second and bytes written for one job over the document.
double write_once(const std::string &path, page_selector selector, long *bytes) {
    file_info files;
    files.dvi_in.fp = std::fopen(path.c_str(), "rb");
    files.dvi_tmp.fp = std::tmpfile();
    dvi_header h;
    dvi_error_code err = DVI_OK;
    double rate = 0;
    if (files.dvi_in.fp != nullptr && files.dvi_tmp.fp != nullptr && find_postamble(files.dvi_in.fp, h, &err)) {
        print_info job;
        job.finfo = &files;
        job.selector = selector;
        auto start = std::chrono::steady_clock::now();
        select_pages(job);
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rate = total_pages / s;
        *bytes = std::ftell(files.dvi_tmp.fp);
    }
    for (FILE *fp : {files.dvi_in.fp, files.dvi_tmp.fp})
        if (fp != nullptr)
            std::fclose(fp);
    return rate;
}

} // namespace

int main(int argc, char **argv) {
    std::string base = bench_start(argv[0]);
    std::vector<std::string> docs = bench_documents(base, argc, argv);
    std::printf("DVI writer: the whole document, then every other page\n");
    std::printf("%-16s %6s %12s %10s %12s %10s\n", "document", "pages", "pages/s", "written", "pages/s", "written");
    for (const std::string &path : docs) {
        dvi_error_code err = DVI_OK;
        if (!internal_open_dvi(path.c_str(), &err, false))
            continue;
        for (int p = 0; p < total_pages; p += 2)
            pageinfo_set_marked(p, true);
        long all_bytes = 0, marked_bytes = 0;
        double all = write_once(path, nullptr, &all_bytes);
        double marked = write_once(path, page_is_marked, &marked_bytes);
        std::string label = path.substr(path.rfind('/') + 1);
        std::printf("%-16s %6d %12.1f %7ld kB %12.1f %7ld kB\n", label.c_str(), total_pages, all, all_bytes / 1024,
                    marked, marked_bytes / 1024);
    }
    return 0;
}
