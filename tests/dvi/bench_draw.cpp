// Benchmark: draws every page of the shared documents and of a large
// generated one at the default shrink factor, with greyscaling as the
// window has it, through the same interpreter and glyph code (into memory
// instead of the X window). Prints pages per second, first with the glyphs
// read and shrunk, then with them cached (the best of five rounds), and the
// peak memory of drawing each document. Then, at shrink factor 1, the
// time of a page against a memset of the same page image, beside its goal
// and the load average of the machine.
// bench_window measures the window path.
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

// At full size a page image is larger than the caches: drawing it is
// measured against writing its bytes once.
constexpr double full_size_goal = 2.0;
constexpr int full_size_pages = 8;
constexpr int full_size_rounds = 5;

void bench_full_size(const std::string &label, const std::string &path) {
    bench::in_child(label, path, [&](double) {
        int pages = std::min(total_pages, full_size_pages);
        page_image img;
        for (int p = 0; p < pages; ++p)
            offscreen_draw_page(p, 1, img); // glyphs read, the image's memory touched
        double draw = 0, fill = 0;
        for (int p = 0; p < pages; ++p) {
            bench::pair_of_seconds best = bench::paired_best_seconds(
                full_size_rounds, [&] { offscreen_draw_page(p, 1, img); },
                [&] { std::memset(img.pixels.data(), 0xff, img.pixels.size() * sizeof img.pixels[0]); });
            draw += best.a;
            fill += best.b;
        }
        double ratio = draw / fill;
        std::printf("%-22s %6d %9.1f MB %9.2f ms %9.2f ms %8.2f %7.1f  %-7s  %5.1f\n", label.c_str(), pages,
                    static_cast<double>(img.pixels.size() * sizeof img.pixels[0]) / (1 << 20), draw * 1000 / pages,
                    fill * 1000 / pages, ratio, full_size_goal, ratio <= full_size_goal ? "met" : "NOT MET",
                    bench::load_average());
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
    std::printf("\nA page at shrink factor 1 into memory against a memset of the same image (best of %d each,\n"
                "taken in turns)\n", full_size_rounds);
    std::printf("%-22s %6s %12s %12s %12s %8s %7s %8s %6s\n", "document", "pages", "image", "ms/page", "ms/page",
                "draw", "goal", "", "load");
    std::printf("%-22s %6s %12s %12s %12s %8s %7s %8s %6s\n", "", "", "", "(draw)", "(memset)", "/memset", "(max)", "",
                "(1 min)");
    for (const auto &d : docs)
        bench_full_size(d.first, d.second);
    if (!generated_path.empty())
        unlink(generated_path.c_str());
    return 0;
}
