// Benchmark: tpic figures drawn into memory at shrink factors 1 and 4: a
// long polyline, many arcs, a spline, dashes and dots, and a page of the
// hostile numbers that must not hold the viewer up (arcs of huge angles,
// dashes of 1e-30 inch, points two billion milli-inches apart).
// Prints milliseconds per page. It judges nothing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dvi/image-target.h"
#include "dvi/offscreen.h"
#include "services/special.h"
#include "tests/dvi/bench-env.h"
#include "tests/dvi/dvi-builder.h"

using namespace dvitest;

namespace {

bytes page_of(const std::vector<std::string> &texts) {
    bytes out;
    for (const std::string &t : texts)
        out = cat({out, special(t)});
    return out;
}

std::string point(int x, int y) { return "pa " + std::to_string(x) + " " + std::to_string(y); }

void bench(const char *what, const bytes &page) {
    dvi_file dvi;
    dvi.pages = {page};
    temp_file file(dvi.build());
    if (!offscreen_open(file.path.c_str()))
        std::exit(1);
    for (int s : {1, 4}) {
        page_image img;
        offscreen_draw_page(0, s, img); // fonts and buffers warm
        const int rounds = 5;
        auto t = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i)
            offscreen_draw_page(0, s, img);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count() / rounds;
        std::printf("%-44s %6d %12.2f\n", what, s, ms);
    }
}

} // namespace

int main(int, char **argv) {
    bench_start(argv[0]);
    install_special_handlers();
    std::printf("Drawing tpic figures into memory\n");
    std::printf("%-44s %6s %12s\n", "page", "shrink", "ms/page");

    std::vector<std::string> poly;
    for (int i = 0; i < 20000; ++i)
        poly.push_back(point(i * 37 % 7000, i % 9000));
    poly.push_back("fp");
    bench("a polyline of 20,000 points", page_of(poly));

    std::vector<std::string> arcs;
    for (int i = 0; i < 2000; ++i)
        arcs.push_back("ar " + std::to_string(500 + i % 40 * 150) + " " + std::to_string(500 + i / 40 * 180) + " " +
                       std::to_string(50 + i % 7 * 20) + " 60 " + std::to_string(i % 5) + " 6.3");
    bench("2,000 arcs and ellipses", page_of(arcs));

    std::vector<std::string> spline;
    for (int i = 0; i < 2000; ++i)
        spline.push_back(point(i * 3, i % 2 * 5000));
    spline.push_back("sp");
    bench("a spline through 2,000 points", page_of(spline));

    std::vector<std::string> dashes;
    for (int i = 0; i < 500; ++i) {
        dashes.push_back(point(0, i * 20));
        dashes.push_back(point(7000, i * 20 + 3000));
        dashes.push_back(i % 2 ? "da 0.01" : "dt 0.005");
    }
    bench("500 dashed and dotted lines", page_of(dashes));

    std::fflush(stdout);
    bench("hostile numbers",
          page_of({"ar 0 0 100 100 0 100", "ar 0 0 -5 -5 0 7", "ar 0 0 9 9 1e30 2e30", point(0, 0), point(10000, 0),
                   "da 1e-30", point(0, 0), point(10000, 0), "dt 1e-30", point(-2000000000, 5),
                   point(2000000000, 5), "dt 1e-9", point(2000000000, 0), point(-2000000000, 300), "fp",
                   point(0, 0), point(1000000000, 0), point(0, 1000000000), point(-1000000000, 500), "sp"}));
    return 0;
}
