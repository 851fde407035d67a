// Benchmark: the text search over a long generated book, through the
// engine as the Find dialog drives it, without a display. Prints the time
// of a first pass over every page for a term that is not there, of a
// second pass over the same pages (the wrap-around answered "Yes", a new
// term, find-next through the matches of a word) against the first, and a
// first pass over a document of 5000 pages; each beside its goal. The
// machine may be shared: the long pass is judged by the processor time it
// takes, and its time on the clock is printed beside it.
//   bench_search
#include <unistd.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "base/globals.h"
#include "dvi/page-index.h"
#include "services/kept-text.h"
#include "services/search.h"
#include "tests/dvi/bench-documents.h"

namespace {

void (*answer_yes)(XtPointer) = nullptr;
XtPointer answer_arg = nullptr;
int matches = 0;

Widget ask(int, int, const std::string &, void (*yes)(XtPointer), void (*)(XtPointer), XtPointer arg) {
    answer_yes = yes;
    answer_arg = arg;
    return nullptr;
}
void quiet_popup(message_kind, int, int, const std::string &) {}
void turn(int page) {
    current_page = page;
    ++matches;
}

// A document of pages text pages in a file of its own; removed again.
struct book {
    std::string path;
    explicit book(int pages) {
        std::string tmpl = dvitest::temp_template("pemu-bench-search-");
        int fd = mkstemp(tmpl.data());
        dvitest::bytes data = bench::generated_document(pages);
        if (fd >= 0 && write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size()))
            path = tmpl;
        if (fd >= 0)
            close(fd);
    }
    ~book() {
        if (!path.empty())
            unlink(path.c_str());
    }
};

double cpu_seconds() {
    timespec t = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// One search step from the first page; its seconds.
double find(const char *term) {
    search_settings &s = search_request;
    s.searchterm = std::string(term);
    s.utf8_term.reset();
    s.from_page = 0;
    current_page = 0;
    answer_yes = nullptr;
    auto start = std::chrono::steady_clock::now();
    dvi_search(&s);
    return bench::seconds_since(start);
}

// The wrap-around question answered "Yes": the same pages once more.
double again() {
    auto start = std::chrono::steady_clock::now();
    if (answer_yes != nullptr) {
        auto yes = answer_yes;
        answer_yes = nullptr;
        yes(answer_arg);
    }
    return bench::seconds_since(start);
}

// Find-next until n matches are shown; its seconds.
double step_through(int n) {
    search_settings &s = search_request;
    auto start = std::chrono::steady_clock::now();
    for (int shown = matches; matches < shown + n;) {
        s.from_page = current_page;
        int before = matches;
        dvi_search(&s);
        if (matches == before && answer_yes == nullptr)
            break;
        if (answer_yes != nullptr)
            break;
    }
    return bench::seconds_since(start);
}

void print(const char *what, double first, double second, double goal) {
    double ratio = first / second;
    std::printf("%-34s %9.1f ms %9.2f ms %9.0fx  %6.0fx  %s\n", what, first * 1000, second * 1000, ratio, goal,
                ratio >= goal ? "met" : "NOT MET");
}

} // namespace

int main(int argc, char **argv) {
    bench_start(argv[0]);
    (void)argc;
    // What the fonts lack is not the benchmark's business.
    if (!std::freopen("/dev/null", "w", stderr))
        return 1;
    install_search_hooks();
    search_ui.question = ask;
    search_ui.popup = quiet_popup;
    search_ui.goto_page = turn;
    search_options_from_bits(search_request, 0);

    constexpr int book_pages = 675, long_pages = 5000;
    constexpr double again_goal = 20, long_goal_s = 1.0;
    std::printf("The text search over a generated book of %d pages of 3500 characters, kept texts within %zu MB\n",
                book_pages, kept_text::default_limit >> 20);
    std::printf("%-34s %12s %12s %10s %8s\n", "", "first pass", "second", "first/", "goal");
    std::printf("%-34s %12s %12s %10s %8s\n", "", "", "", "second", "(min)");
    {
        book b(book_pages);
        if (b.path.empty() || !offscreen_open(b.path.c_str())) {
            std::printf("the book could not be made\n");
            return 1;
        }
        // A word that the book has about twice a page, through its first
        // hundred pages, then the same steps again.
        matches = 0;
        double f1 = find("lszgnubi") + step_through(199);
        matches = 0;
        double f2 = find("lszgnubi") + step_through(199);
        print("find-next through 200 matches", f1, f2, again_goal);
        offscreen_open(b.path.c_str()); // the kept texts go
        double first = find("qqqqq"); // no such word
        print("wrap-around, the term not found", first, again(), again_goal);
        print("a new term, not found", first, find("zzzzz"), again_goal);
        std::printf("(%zu pages kept, %.1f MB)\n", search_kept_text().pages(),
                    static_cast<double>(search_kept_text().bytes()) / (1 << 20));
    }
    {
        book b(long_pages);
        if (b.path.empty() || !offscreen_open(b.path.c_str())) {
            std::printf("the long document could not be made\n");
            return 1;
        }
        double cpu = cpu_seconds();
        double first = find("qqqqq");
        cpu = cpu_seconds() - cpu;
        std::printf("%-34s %9.1f ms %9.1f ms %10s %6.0f ms  %s\n", "5000 pages, the term not found", cpu * 1000,
                    first * 1000, "(clock)", long_goal_s * 1000, cpu <= long_goal_s ? "met" : "NOT MET");
    }
    return 0;
}
