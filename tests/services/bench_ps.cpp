// Benchmark: page turns through the PostScript of a document, in a window of
// a private Xvfb, with a real ghostscript child drawing into it, and the same
// turns without PostScript (-postscript 0). By default the document is the
// shared manual-en.dvi: LaTeX with hyperref, some 150 "ps:" specials a page
// that draw nothing, and a page turn costs what they cost. Prints, at the
// shrink factor a user sees first, the milliseconds a turn takes both ways
// (each page's best of seven rounds, as the machine may be busy) and
// how many times longer it takes with the child, and the first page with
// PostScript (the child's start included), each beside its goal. It judges
// nothing.
//   bench_ps [file.dvi ...]
#include <X11/Intrinsic.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/resources.h"
#include "base/signals.h"
#include "base/timers.h"
#include "dvi/dvi-draw.h"
#include "dvi/page-index.h"
#include "frame/events.h"
#include "services/ghostscript.h"
#include "services/ps-start.h"
#include "tests/base/private-xvfb.h"
#include "tests/dvi/bare-window.h"
#include "tests/dvi/bench-documents.h"

namespace {

constexpr int rounds = 7;
constexpr double turn_goal = 2.5;   // times the turn without PostScript
constexpr double first_goal = 300; // milliseconds

// The event loop of the viewer on the server, for the waits on the child.
void open_display(const std::string &display) {
    setenv("DISPLAY", display.c_str(), 1);
    int argc = 1;
    char name[] = "pemu";
    char *argv[] = {name, nullptr};
    globals.widgets.top_level = XtInitialize(name, const_cast<char *>("Pemu"), nullptr, 0, &argc, argv);
    G_app_context = XtWidgetToApplicationContext(globals.widgets.top_level);
    G_display = XtDisplay(globals.widgets.top_level);
    setup_sigalarm();
    setup_signal_handlers();
    drawing_loop.poll = read_events;
    drawing_loop.step = drawing_step;
}

// A page as a turn draws it; again when the drawing asked for that (the
// child's start does).
void turn_to(int page, int s) {
    // A start that the prescan put off before the window existed.
    if (gs_postponed)
        gs_resume_prescan();
    do {
        globals.ev.flags &= ~EV_NEWPAGE;
        draw_window_page(page, s);
    } while (globals.ev.flags & EV_NEWPAGE);
}

struct figures {
    double first_ms = 0, turn_ms = 0;
};

figures measure(const std::string &display, bool postscript, int s) {
    open_display(display);
    resource.postscript = postscript ? 1 : 0;
    resource.use_gs = True;
    resource.gs_safer = True;
    resource.gs_path = const_cast<char *>("gs");
    resource.gs_palette = const_cast<char *>("Color");
    resource.gs_timeout = 3000;
    install_ps_handlers();
    // From the prescan that meets the headers to the page drawn.
    auto start = std::chrono::steady_clock::now();
    set_up_window_page(0, s);
    if (!open_bare_window_on(G_display, std::min(globals.page.w, 1600), std::min(globals.page.h, 1200)))
        _exit(1);
    figures f;
    turn_to(0, s);
    f.first_ms = bench::seconds_since(start) * 1000;
    for (int p = 1; p < total_pages; ++p)
        turn_to(p, s); // glyphs read and shrunk
    // Each page's fastest turn: the machine may be busy with others.
    std::vector<double> best(static_cast<size_t>(total_pages), 1e30);
    for (int r = 0; r < rounds; ++r)
        for (int p = 0; p < total_pages; ++p) {
            start = std::chrono::steady_clock::now();
            turn_to(p, s);
            best[static_cast<size_t>(p)] = std::min(best[static_cast<size_t>(p)], bench::seconds_since(start));
        }
    for (double t : best)
        f.turn_ms += t * 1000 / total_pages;
    ps_destroy();
    return f;
}

// Measures in a child process of its own and hands the figures back
// through a pipe.
bool measure_in_child(const std::string &path, const std::string &display, bool postscript, int s, figures *out) {
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    bench::in_child(path, path, [&](double) {
        figures f = measure(display, postscript, s);
        if (write(fds[1], &f, sizeof f) != static_cast<ssize_t>(sizeof f))
            _exit(1);
    });
    close(fds[1]);
    bool ok = read(fds[0], out, sizeof *out) == static_cast<ssize_t>(sizeof *out);
    close(fds[0]);
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    std::string base = bench_start(argv[0]);
    std::vector<std::string> docs(argv + 1, argv + argc);
    if (docs.empty() && access((base + "/dvi/manual-en.dvi").c_str(), R_OK) == 0)
        docs.push_back(base + "/dvi/manual-en.dvi");
    private_xvfb server("1600x1200x24");
    if (server.name().empty() || docs.empty()) {
        std::printf("No Xvfb or no document: PostScript page turns are not measured\n");
        return 0;
    }
    int s = SHRINK_FACTOR_DEFAULT;
    std::printf("Page turns at shrink factor %d into a window of a private Xvfb, with a ghostscript child "
                "and without PostScript\n",
                s);
    for (const std::string &doc : docs) {
        figures with, without;
        if (!measure_in_child(doc, server.name(), true, s, &with) ||
            !measure_in_child(doc, server.name(), false, s, &without)) {
            std::printf("%s could not be drawn\n", doc.c_str());
            continue;
        }
        std::string name = doc.substr(doc.find_last_of('/') + 1);
        std::printf("%-16s turn %6.2f ms with the child, %6.2f ms without: %4.2f times (goal: at most %.1f)\n",
                    name.c_str(), with.turn_ms, without.turn_ms, with.turn_ms / without.turn_ms, turn_goal);
        std::printf("%-16s first page with PostScript, child started: %5.0f ms (goal: under %.0f)\n", name.c_str(),
                    with.first_ms, first_goal);
    }
    return 0;
}
