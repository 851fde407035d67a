// Benchmark: drawing the pages of a document into memory, at shrink
// factors 1 and 3; prints the time per page.
//   bench_draw [file.dvi]   (default: tutorial.dvi of the shared tree)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dvi/offscreen.h"
#include "dvi/page-index.h"
#include "frame/globals.h"

int main(int argc, char **argv) {
    const char *shared = std::getenv("PEMU_SHARED");
    std::string base = shared ? shared : PEMU_SHARED_DEFAULT;
    std::string path = argc > 1 ? argv[1] : base + "/dvi/tutorial.dvi";
    if (std::getenv("TEXMFCNF") == nullptr) {
        setenv("TEXMFCNF", (base + "/texmf/web2c").c_str(), 1);
        setenv("TEXMF", (base + "/texmf").c_str(), 1);
    }
    globals.program_name = "pemu";
    offscreen_init(argv[0]);
    auto t0 = std::chrono::steady_clock::now();
    if (!offscreen_open(path.c_str()))
        return 1;
    auto t1 = std::chrono::steady_clock::now();
    std::printf("open (fonts indexed): %.1f ms\n", std::chrono::duration<double, std::milli>(t1 - t0).count());
    for (int s : {1, 3}) {
        page_image img;
        for (int round = 0; round < 2; ++round) { // the first round reads the glyphs
            auto start = std::chrono::steady_clock::now();
            long ink = 0;
            for (int p = 0; p < total_pages; ++p) {
                offscreen_draw_page(p, s, img);
                ink += img.ink_count();
            }
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            std::printf("shrink %d, %s: %d pages, %.2f ms per page (%ld ink pixels)\n", s,
                        round == 0 ? "first drawing" : "glyphs cached", total_pages, ms / total_pages, ink);
        }
    }
    return 0;
}
