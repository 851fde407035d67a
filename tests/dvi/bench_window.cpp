// Benchmark: draws every page of the shared documents and of a large
// generated one (a short document round and round, at least 40 pages) at
// the default shrink factor into a window of a private Xvfb, through the
// window target the viewer uses, and into memory for comparison. Prints,
// with the glyphs cached, pages per second in the window and in memory
// (the best of fifteen rounds each, taken in turns, as the machine may be
// busy), how many times longer the window takes, the processor time per
// page of the viewer and of the X server, and per page the X requests and
// the bytes sent through the connection and through shared memory:
// composed and sent through MIT-SHM (only what changed since the pass
// before, and every pass whole for comparison), composed and sent in image
// requests, and each object as a request of its own. The shared-memory
// path has a goal: the window at most window_goal times as long as memory;
// the load average of the machine stands beside it.
//   bench_window [file.dvi ...]   (default: the shared documents and the generated one)
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "dvi/colors.h"
#include "dvi/dvi-draw.h"
#include "dvi/dvi-init.h"
#include "dvi/offscreen.h"
#include "dvi/page-index.h"
#include "dvi/x-target.h"
#include "base/globals.h"
#include "base/resources.h"
#include "services/special.h"
#include "tests/dvi/bare-window.h"
#include "tests/dvi/bench-documents.h"
#include "tests/base/private-xvfb.h"

namespace {

constexpr int screen_w = 1600, screen_h = 1200;
constexpr int rounds = 15;
// A round ends waiting for the server to have put its last page: a short
// document goes round its pages until this many are drawn, so that the wait
// weighs on every document's figure alike, as it does on a long one's.
constexpr int min_pages_per_round = 40;
constexpr double window_goal = 1.5;

enum class mode { shm, shm_whole, bands, per_object };
const char *mode_name(mode m) {
    switch (m) {
    case mode::shm: return "composed, MIT-SHM";
    case mode::shm_whole: return "MIT-SHM, whole passes";
    case mode::bands: return "composed, requests";
    default: return "one request per object";
    }
}

// Bytes this process has written so far (the X connection's share of them
// is all there is while pages are drawn).
long long bytes_written() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long v;
    while (io >> key >> v)
        if (key == "wchar:")
            return v;
    return 0;
}

// Processor seconds of this process, and of another one.
double own_cpu_seconds() {
    timespec t = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
double cpu_seconds_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 15 && stat >> field; ++i)
        if (i == 14 || i == 15) // utime, stime
            ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// What one process measured; the parent prints the median of several.
struct window_figures {
    double window_rate = 0, memory_rate = 0, ratio = 0, own_ms = 0, server_ms = 0, requests = 0, sent_kb = 0,
           shm_kb = 0;
};

window_figures measure_window(int s, mode m, const private_xvfb &server) {
    set_up_window_page(0, s);
    if (!open_bare_window(server.name().c_str(), std::min(globals.page.w, screen_w), std::min(globals.page.h, screen_h)))
        _exit(1);
    x_target per_object;
    if (m == mode::bands)
        window_target().image().forbid_shm();
    window_target().image().put_whole_passes(m == mode::shm_whole);
    page_image img;
    const int pages_per_round = std::max(total_pages, min_pages_per_round);
    auto in_memory = [&] {
        for (int p = 0; p < pages_per_round; ++p)
            offscreen_draw_page(p % total_pages, s, img);
    };
    // As the viewer pages: nothing waits for the server until the round ends.
    auto in_window = [&] {
        if (m == mode::per_object)
            set_page_target(&per_object);
        for (int p = 0; p < pages_per_round; ++p)
            draw_window_page(p % total_pages, s, true, {}, false);
        XSync(G_display, False);
        set_page_target(nullptr);
    };
    in_memory(); // glyphs read and shrunk
    in_window(); // glyph images in the display's pixels
    // What the window's rounds cost, counted over those rounds alone.
    double own_cpu = 0, server_cpu = 0;
    long long written = 0, shm = 0;
    unsigned long requests = 0;
    auto counted_window = [&] {
        const long long shm_before = window_target().image().stats().shm_bytes;
        const unsigned long first_request = XNextRequest(G_display);
        const long long written_before = bytes_written();
        const double own_before = own_cpu_seconds(), server_before = cpu_seconds_of(server.pid());
        in_window();
        own_cpu += own_cpu_seconds() - own_before;
        server_cpu += cpu_seconds_of(server.pid()) - server_before;
        requests += XNextRequest(G_display) - first_request;
        written += bytes_written() - written_before;
        shm += window_target().image().stats().shm_bytes - shm_before;
    };
    bench::pair_of_seconds best = bench::paired_best_seconds(rounds, in_memory, counted_window);
    double pages = static_cast<double>(pages_per_round) * rounds;
    window_figures f;
    f.window_rate = pages_per_round / best.b;
    f.memory_rate = pages_per_round / best.a;
    f.ratio = best.b / best.a;
    f.own_ms = own_cpu * 1000 / pages;
    f.server_ms = server_cpu * 1000 / pages;
    f.requests = static_cast<double>(requests) / pages;
    f.sent_kb = static_cast<double>(written) / pages / 1024;
    f.shm_kb = static_cast<double>(shm) / pages / 1024;
    return f;
}

// Where the scheduler puts the viewer against the X server (the same core's
// sibling, another core, another cache) is settled once per process and
// sways the window's figure more than anything the viewer does: the shared
// memory path is measured in several processes and judged by their median.
constexpr int placements = 5;

void bench_document(const std::string &label, const std::string &path, int s, mode m, const private_xvfb &server) {
    std::vector<window_figures> runs;
    bool shm = m == mode::shm || m == mode::shm_whole;
    for (int i = 0; i < (shm ? placements : 1); ++i)
        if (auto f = bench::child_result<window_figures>(label, path, [&] { return measure_window(s, m, server); }))
            runs.push_back(*f);
    if (runs.empty())
        return;
    std::sort(runs.begin(), runs.end(), [](const window_figures &a, const window_figures &b) { return a.ratio < b.ratio; });
    const window_figures &f = runs[runs.size() / 2];
    std::string goal = m == mode::shm ? (f.ratio <= window_goal ? "met" : "NOT MET") : "";
    std::string spread = runs.size() > 1 ? bench::format("%.2f-%.2f", runs.front().ratio, runs.back().ratio) : "";
    std::printf("%-22s %-23s %8.0f %8.0f %7.2f %9s %7.3f %7.3f %9.0f %9.1f %9.1f  %-7s  %5.1f\n", label.c_str(),
                mode_name(m), f.window_rate, f.memory_rate, f.ratio, spread.c_str(), f.own_ms, f.server_ms, f.requests,
                f.sent_kb, f.shm_kb, goal.c_str(), bench::load_average());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    std::string generated_path;
    auto docs = bench::start(argc, argv, &generated_path);
    int s = SHRINK_FACTOR_DEFAULT;
    std::string screen = std::to_string(screen_w) + "x" + std::to_string(screen_h) + "x24";
    private_xvfb server(screen.c_str());
    if (server.name().empty()) {
        std::printf("No Xvfb: the window path is not measured\n");
        return 0;
    }
    std::printf("Drawing every page at shrink factor %d, %s, into a window of a private Xvfb (%s),\n"
                "the part of the page that fits the screen, glyphs cached\n",
                s, resource.use_grey ? "greyscale" : "1-bit", screen.c_str());
    std::printf("%-22s %-23s %8s %8s %7s %9s %7s %7s %9s %9s %9s  %-7s  %5s\n", "document", "window target", "pages/s",
                "pages/s", "window", "window", "ms cpu", "ms cpu", "requests", "KB sent", "KB shared", "", "load");
    std::printf("%-22s %-23s %8s %8s %7s %9s %7s %7s %9s %9s %9s  %-7s  %5s\n", "", "", "(window)", "(memory)", "/memory",
                "/memory", "(pemu)", "(X)", "per page", "per page", "per page", "", "(1 min)");
    std::printf("%-22s %-23s %8s %8s %7s %9s\n", "", "", "", "", "", "(range)");
    std::printf("(goal: window/memory at most %.1f with MIT-SHM, the median of %d processes)\n", window_goal,
                placements);
    for (const auto &d : docs)
        for (mode m : {mode::shm, mode::shm_whole, mode::bands, mode::per_object})
            bench_document(d.first, d.second, s, m, server);
    if (!generated_path.empty())
        unlink(generated_path.c_str());
    return 0;
}
