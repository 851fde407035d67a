// What the drawing benchmarks draw: the shared documents and a long
// generated one, at the shrink factor a user sees first.
#ifndef PEMU_TESTS_DVI_BENCH_DOCUMENTS_H
#define PEMU_TESTS_DVI_BENCH_DOCUMENTS_H

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/resources.h"
#include "dvi/offscreen.h"
#include "tests/dvi/bench-env.h"
#include "tests/dvi/dvi-builder.h"

namespace bench {

using namespace dvitest;

// Pages of text in four Computer Modern fonts, with rules, as a long
// document has them: 50 lines of 70 characters each.
inline bytes generated_document(int pages) {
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

// The documents named on the command line, else the shared documents and a
// generated one of 400 pages, written to a temporary file that the caller
// removes (generated_path).
inline std::vector<std::pair<std::string, std::string>> documents(int argc, char **argv, const std::string &base,
                                                                  std::string *generated_path) {
    std::vector<std::pair<std::string, std::string>> docs;
    for (int i = 1; i < argc; ++i)
        docs.push_back({argv[i], argv[i]});
    if (!docs.empty())
        return docs;
    for (const char *name : {"tutorial.dvi", "refcard.dvi", "manual-en.dvi"})
        if (access((base + "/dvi/" + name).c_str(), R_OK) == 0)
            docs.push_back({name, base + "/dvi/" + name});
    const int pages = 400;
    std::string tmpl = temp_template("pemu-bench-");
    int fd = mkstemp(tmpl.data());
    bytes data = generated_document(pages);
    if (fd >= 0 && write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size())) {
        *generated_path = tmpl;
        docs.push_back({"generated (" + std::to_string(pages) + " pages)", *generated_path});
    }
    if (fd >= 0)
        close(fd);
    return docs;
}

// The engine set up as the viewer has it, quiet about what fonts lack; the
// documents to draw (see documents).
inline std::vector<std::pair<std::string, std::string>> start(int argc, char **argv, std::string *generated_path) {
    return documents(argc, argv, bench_start(argv[0]), generated_path);
}

inline double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The fastest of rounds runs of a and of b, taken in turns, so that a busy
// machine slows both alike: the seconds of each.
struct pair_of_seconds {
    double a = 1e30, b = 1e30;
};
template <typename A, typename B> pair_of_seconds paired_best_seconds(int rounds, A a, B b) {
    pair_of_seconds best;
    for (int r = 0; r < rounds; ++r) {
        auto start = std::chrono::steady_clock::now();
        a();
        best.a = std::min(best.a, seconds_since(start));
        start = std::chrono::steady_clock::now();
        b();
        best.b = std::min(best.b, seconds_since(start));
    }
    return best;
}

// The machine's load average over the last minute, as the figures beside
// it were taken.
inline double load_average() {
    double load = -1;
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = -1;
        std::fclose(f);
    }
    return load;
}

// Runs measure (which prints its line and ends the process with _exit) in
// a child process, so that its memory and state are its own, with the
// document path opened and standard error silenced; a line of its own when
// it fails.
template <typename F> void in_child(const std::string &label, const std::string &path, F measure) {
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
    measure(seconds_since(t0));
    _exit(0);
}

// The figures of type T that measure returns in a child made as in_child,
// handed back through a pipe; none when the child could not draw.
template <typename T, typename F>
std::optional<T> child_result(const std::string &label, const std::string &path, F measure) {
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    in_child(label, path, [&](double) {
        close(fds[0]);
        T result = measure();
        _exit(write(fds[1], &result, sizeof result) == static_cast<ssize_t>(sizeof result) ? 0 : 1);
    });
    close(fds[1]);
    T result{};
    bool got = read(fds[0], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
    close(fds[0]);
    return got ? std::optional<T>(result) : std::nullopt;
}

inline std::string format(const char *fmt, double a, double b) {
    char text[64];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

} // namespace bench

#endif
