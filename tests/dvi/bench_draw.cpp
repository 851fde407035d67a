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

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Draws every page twice in a child process, so that its peak memory is its own.
void bench_document(const std::string &label, const std::string &path, int s) {
    std::fflush(stdout);
    pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return;
    }
    if (child > 0) {
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::printf("%-22s could not be drawn\n", label.c_str());
        return;
    }
    // What the document's fonts lack is not the benchmark's business.
    if (!std::freopen("/dev/null", "w", stderr))
        _exit(1);
    auto t0 = std::chrono::steady_clock::now();
    if (!offscreen_open(path.c_str()))
        _exit(1);
    double open_s = seconds_since(t0);
    // The cached figure is the best of five rounds: the machine may be busy.
    double rate[2] = {};
    page_image img;
    for (int round = 0; round < 6; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (int p = 0; p < total_pages; ++p)
            offscreen_draw_page(p, s, img);
        double r = total_pages / seconds_since(start);
        int i = round == 0 ? 0 : 1;
        rate[i] = std::max(rate[i], r);
    }
    struct rusage ru = {};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("%-22s %6d %9.1f ms %12.1f %12.1f %10.1f MB\n", label.c_str(), total_pages, open_s * 1000,
                rate[0], rate[1], static_cast<double>(ru.ru_maxrss) / 1024);
    std::fflush(stdout);
    _exit(0);
}

} // namespace

int main(int argc, char **argv) {
    install_special_handlers();
    std::string base = bench::shared_base(PEMU_SHARED_DEFAULT);
    globals.program_name = "pemu";
    offscreen_init(argv[0]);
    resource.hush_chars = True;
    resource.hush_chk = True;
    resource.hush_stdout = True;
    int s = SHRINK_FACTOR_DEFAULT;
    std::string generated_path;
    auto docs = bench::documents(argc, argv, base, &generated_path);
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
