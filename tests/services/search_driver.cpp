// pemu-search: the text search engine without a display, for the tests.
//   pemu-search [-bits N] [-encoding NAME] [-cancel-after POLLS] [-kept-limit BYTES] file.dvi page step...
// Each step is one of
//   find TERM      a new request for TERM with the options of -bits (the
//                  bits of searchWindowDefaults), from the current page
//   next           the step again, from the current page
//   bits N         new options for the following steps
//   options N      the same, but the term converted for the old ones is
//                  kept: the engine must see the change itself
//   cancel-after N the next poll after N more reports the search cancelled
//   yes, cancel    the answer to the open question
//   select L T R B the text of the current page inside the rectangle
//   reload-from F  F replaces the document's file, which is loaded again
//                  (as when TeX rewrote it)
//   kept           "kept: N pages, B bytes": the page texts the search keeps
// -kept-limit BYTES bounds the kept texts.
// Status texts go to standard output as the hidden status line prints
// them; popups as "popup KIND: TEXT"; page turns as "goto PAGE"; the
// question as "question: TEXT". With the find debug category the engine's
// own lines go to standard error.
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/globals.h"
#include "base/messages.h"
#include "base/resources.h"
#include "base/text-encoding.h"
#include "dvi/dvi-draw.h"
#include "dvi/offscreen.h"
#include "dvi/page-index.h"
#include "services/kept-text.h"
#include "services/search.h"
#include "services/special.h"

namespace {

void (*answer_yes)(XtPointer) = nullptr;
void (*answer_cancel)(XtPointer) = nullptr;
XtPointer answer_arg = nullptr;
long polls_left = -1;

unsigned poll(unsigned mask) {
    if (polls_left < 0)
        return 0;
    if (polls_left == 0) {
        polls_left = -1;
        return EV_FIND_CANCEL & mask;
    }
    --polls_left;
    return 0;
}

void show_popup(message_kind kind, int, int, const std::string &text) {
    std::printf("popup %s: %s\n", message_title(kind), text.c_str());
}

Widget ask(int, int, const std::string &text, void (*yes)(XtPointer), void (*cancel)(XtPointer), XtPointer arg) {
    std::printf("question: %s\n", text.c_str());
    answer_yes = yes;
    answer_cancel = cancel;
    answer_arg = arg;
    return nullptr;
}

void turn(int page) {
    std::printf("goto %d\n", page);
    current_page = page;
}

void append(int, const char *, const std::string &text) { std::printf("pemu: %s\n", text.c_str()); }

int usage() {
    std::fprintf(stderr, "usage: pemu-search [-bits N] [-encoding NAME] [-cancel-after POLLS] [-kept-limit BYTES] "
                         "file.dvi page step...\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    install_special_handlers();
    globals.program_name = "pemu";
    offscreen_init(argv[0]);
    globals.debug = parse_debugging_option(std::getenv("PEMUDEBUG"));
    int bits = 0;
    int arg = 1;
    for (; arg + 1 < argc && argv[arg][0] == '-'; arg += 2) {
        std::string opt = argv[arg];
        if (opt == "-bits")
            bits = std::atoi(argv[arg + 1]);
        else if (opt == "-encoding")
            resource.text_encoding = argv[arg + 1];
        else if (opt == "-cancel-after")
            polls_left = std::atol(argv[arg + 1]);
        else if (opt == "-kept-limit")
            search_kept_text().set_limit(std::strtoull(argv[arg + 1], nullptr, 10));
        else
            return usage();
    }
    if (argc - arg < 2)
        return usage();
    if (!offscreen_open(argv[arg]))
        return 1;
    current_page = std::atoi(argv[arg + 1]);
    prescan(globals.dvi_file.bak_fp);
    install_search_hooks();
    search_ui.poll = poll;
    search_ui.popup = show_popup;
    search_ui.question = ask;
    search_ui.goto_page = turn;
    search_ui.status_append = append;
    search_settings &s = search_request;
    search_options_from_bits(s, bits);
    for (int i = arg + 2; i < argc; ++i) {
        std::string step = argv[i];
        if (step == "find" && i + 1 < argc) {
            s.searchterm = std::string(argv[++i]);
            s.utf8_term.reset();
            s.from_page = current_page;
            dvi_search(&s);
        } else if (step == "next") {
            s.from_page = current_page;
            dvi_search(&s);
        } else if (step == "cancel-after" && i + 1 < argc) {
            polls_left = std::atol(argv[++i]);
        } else if ((step == "bits" || step == "options") && i + 1 < argc) {
            search_options_from_bits(s, std::atoi(argv[++i]));
            if (step == "bits")
                s.utf8_term.reset();
        } else if ((step == "yes" || step == "cancel") && answer_yes != nullptr) {
            auto answer = step == "yes" ? answer_yes : answer_cancel;
            answer_yes = answer_cancel = nullptr;
            answer(answer_arg);
        } else if (step == "select" && i + 4 < argc) {
            std::string text = get_text_selection(std::atoi(argv[i + 1]), std::atoi(argv[i + 2]),
                                                  std::atoi(argv[i + 3]), std::atoi(argv[i + 4]));
            i += 4;
            std::printf("selection: |%s|\n", text.c_str());
        } else if (step == "reload-from" && i + 1 < argc) {
            std::string path = globals.dvi_name;
            if (std::rename(argv[++i], path.c_str()) != 0 || !offscreen_open(path.c_str()))
                return 1;
            prescan(globals.dvi_file.bak_fp);
        } else if (step == "kept") {
            std::printf("kept: %zu pages, %zu bytes\n", search_kept_text().pages(), search_kept_text().bytes());
        } else {
            return usage();
        }
        std::fflush(stdout);
    }
    return 0;
}
