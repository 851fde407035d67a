// Benchmark: the page text of every page of the shared documents, as the
// search builds its buffer page by page. Prints pages per second, first
// with the glyphs read, then with them cached, and the bytes of text. It
// judges nothing.
//   bench_text [file.dvi ...]   (default: the shared documents)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/resources.h"
#include "dvi/offscreen.h"
#include "bench-env.h"
#include "dvi/page-index.h"
#include "dvi/page-text.h"

int main(int argc, char **argv) {
    std::string base = bench_start(argv[0]);
    std::vector<std::string> docs = bench_documents(base, argc, argv);
    // What the documents' fonts lack is not the benchmark's business.
    if (!std::freopen("/dev/null", "w", stderr))
        return 1;
    std::printf("Page text of every page, as the search buffer takes it\n");
    std::printf("%-16s %6s %12s %12s %12s\n", "document", "pages", "pages/s", "pages/s", "text");
    std::printf("%-16s %6s %12s %12s %12s\n", "", "", "(first)", "(cached)", "");
    for (const std::string &path : docs) {
        if (!offscreen_open(path.c_str()))
            continue;
        search_settings settings;
        searchinfo match;
        settings.search_state = &match;
        double rate[2] = {};
        size_t bytes = 0;
        for (int round = 0; round < 2; ++round) {
            auto start = std::chrono::steady_clock::now();
            bytes = 0;
            for (int p = 0; p < total_pages; ++p) {
                w_info w;
                w.build_search_buffer = true;
                w.settings = &settings;
                scan_page_text(globals.dvi_file.bak_fp, &w, p);
                bytes += w.txt_buf.size();
            }
            double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            rate[round] = total_pages / s;
        }
        std::string label = path.substr(path.rfind('/') + 1);
        std::printf("%-16s %6d %12.1f %12.1f %9zu kB\n", label.c_str(), total_pages, rate[0], rate[1], bytes / 1024);
    }
    return 0;
}
