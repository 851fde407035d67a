// Benchmark: draws every page of the shared documents and of a large
// generated one at the default shrink factor, with greyscaling as the
// window has it, through the same interpreter and glyph code (into memory
// instead of the X window). Prints pages per second, first with the glyphs
// read and shrunk, then with them cached, and the peak memory of drawing
// each document. It judges nothing.
//   bench_draw [file.dvi ...]   (default: the shared documents and the generated one)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "tests/dvi/bench-env.h"
#include "dvi/page-index.h"
#include "tests/dvi/dvi-builder.h"

using namespace dvitest;

namespace {

// Pages of text in four Computer Modern fonts, with rules, as a long
// document has them: 50 lines of 70 characters each.
bytes generated_document(int pages) {
    dvi_file dvi;
    const char *names[] = {"cmr10", "cmbx10", "cmti10", "cmtt10"};
    for (uint32_t k = 0; k < 4; ++k)
        dvi.fonts.push_back({k, names[k]});
    for (int p = 0; p < pages; ++p) {
        bytes body = op_n(157, 80, 1); // down
        for (int line = 0; line < 50; ++line) {
            body.push_back(141); // push
            body.push_back(static_cast<uint8_t>(171 + (line + p) % 4));
            for (int c = 0; c < 70; ++c) {
                int code = 'a' + (c * 7 + line * 3 + p) % 26;
                if (c % 9 == 8)
                    body = cat({body, op_n(143, 30, 1)}); // a word space
                else
                    body.push_back(static_cast<uint8_t>(c % 13 == 0 ? code - 32 : code));
            }
            body.push_back(142); // pop
            body = cat({body, op_n(158, 100, 2)}); // down
            if (line % 10 == 9)
                body = cat({body, set_rule(3, 3000), op_n(144, -3000, 2)}); // and back right
        }
        dvi.pages.push_back(body);
    }
    return dvi.build();
}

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
    double rate[2] = {};
    page_image img;
    for (int round = 0; round < 2; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (int p = 0; p < total_pages; ++p)
            offscreen_draw_page(p, s, img);
        rate[round] = total_pages / seconds_since(start);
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
    std::string base = bench_start(argv[0]);
    int s = SHRINK_FACTOR_DEFAULT;

    std::vector<std::pair<std::string, std::string>> docs;
    for (int i = 1; i < argc; ++i)
        docs.push_back({argv[i], argv[i]});
    std::string generated_path;
    if (docs.empty()) {
        for (const char *name : {"tutorial.dvi", "refcard.dvi", "manual-en.dvi"})
            if (access((base + "/dvi/" + name).c_str(), R_OK) == 0)
                docs.push_back({name, base + "/dvi/" + name});
        const int pages = 400;
        std::string tmpl = dvitest::temp_template("pemu-bench-");
        int fd = mkstemp(tmpl.data());
        bytes data = generated_document(pages);
        if (fd >= 0 && write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size())) {
            generated_path = tmpl;
            docs.push_back({"generated (" + std::to_string(pages) + " pages)", generated_path});
        }
        if (fd >= 0)
            close(fd);
    }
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
