// Benchmark: the prescan of a document whose pages keep colours open, each
// page pushing one colour more than the page before (the stacks pages
// inherit grow page by page), of one whose pages each push and pop, and
// of a deep stack that every page changes globally.
// Prints pages per second and the memory the prescan added (resident size). It judges
// nothing.
//   bench_prescan [pages]   (default and most 65535, what a postamble can count)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/globals.h"
#include "base/resources.h"
#include "dvi/dvi-draw.h"
#include "dvi/offscreen.h"
#include "dvi/page-index.h"
#include "services/special.h"
#include "tests/dvi/bench-env.h"
#include "tests/dvi/dvi-builder.h"

using namespace dvitest;

namespace {

// The resident size now, in KiB.
long resident_kib() {
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void bench(const char *what, int pages, const bytes &page, const bytes &first = {}) {
    dvi_file dvi;
    dvi.pages.assign(static_cast<size_t>(pages), page);
    if (!first.empty())
        dvi.pages[0] = first;
    temp_file file(dvi.build());
    if (!offscreen_open(file.path.c_str()))
        std::exit(1);
    long before = resident_kib();
    auto t = std::chrono::steady_clock::now();
    current_page = total_pages - 1;
    prescan(globals.dvi_file.bak_fp);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    std::printf("%-36s %8d %12.0f %14.1f\n", what, pages, pages / s,
                static_cast<double>(resident_kib() - before) / 1024);
}

} // namespace

int main(int argc, char **argv) {
    int pages = argc > 1 ? std::atoi(argv[1]) : 65535;
    if (pages < 1 || pages > 65535)
        pages = 65535;
    bench_start(argv[0]);
    std::printf("Prescanning colour specials\n");
    std::printf("%-36s %8s %12s %14s\n", "document", "pages", "pages/s", "memory (MiB)");
    bench("one push per page, never popped", pages, special("color push rgb 1 0 0"));
    bench("a push and a pop per page", pages, cat({special("color push rgb 1 0 0"), special("color pop")}));
    bytes deep;
    for (int i = 0; i < 1000; ++i)
        deep = cat({deep, special("color push rgb 0 0 1")});
    std::fflush(stdout);
    // the recovery warning of every page is not what is measured
    if (std::freopen("/dev/null", "w", stderr) == nullptr)
        return 1;
    bench("1000 deep, a global change per page", pages, special("color rgb 1 0 0"), deep);
    return 0;
}
