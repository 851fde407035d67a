// Benchmark: draws every page of the shared documents and of a large
// generated one at the default shrink factor, with greyscaling as the
// window has it, through the same interpreter and glyph code (into memory
// instead of the X window). Prints pages per second, first with the glyphs
// read and shrunk, then with them cached (the best of five rounds), and the
// peak memory of drawing each document. It judges nothing. bench_window
// measures the window path.
//   bench_draw [file.dvi ...]   (default: the shared documents and the generated one)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/resources.h"
#include "dvi/offscreen.h"
#include "dvi/page-index.h"
#include "services/special.h"
#include "tests/dvi/bench-documents.h"

namespace {

// Draws every page six times in a child process, so that its peak memory is
// its own.
void bench_document(const std::string &label, const std::string &path, int s) {
    bench::in_child(label, path, [&](double open_s) {
    // The cached figure is the best of five rounds: the machine may be busy.
    double rate[2] = {};
    page_image img;
    for (int round = 0; round < 6; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (int p = 0; p < total_pages; ++p)
            offscreen_draw_page(p, s, img);
        double r = total_pages / bench::seconds_since(start);
        int i = round == 0 ? 0 : 1;
        rate[i] = std::max(rate[i], r);
    }
    struct rusage ru = {};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("%-22s %6d %9.1f ms %12.1f %12.1f %10.1f MB\n", label.c_str(), total_pages, open_s * 1000,
                rate[0], rate[1], static_cast<double>(ru.ru_maxrss) / 1024);
    std::fflush(stdout);
    });
}

} // namespace

int main(int argc, char **argv) {
    std::string generated_path;
    auto docs = bench::start(argc, argv, &generated_path);
    int s = SHRINK_FACTOR_DEFAULT;
    std::printf("Drawing every page at shrink factor %d, %s, into memory\n", s,
                resource.use_grey ? "greyscale" : "1-bit");
    std::printf("%-22s %6s %12s %12s %12s %13s\n", "document", "pages", "open", "pages/s", "pages/s",
                "peak memory");
    std::printf("%-22s %6s %12s %12s %12s %13s\n", "", "", "", "(first)", "(cached)", "");
    for (const auto &d : docs)
        bench_document(d.first, d.second, s);
    if (!generated_path.empty())
        unlink(generated_path.c_str());
    return 0;
}
