// What the fuzz targets share.
#include "tests/fuzz/fuzz-support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "dvi/colors.h"
#include "dvi/dvi-draw.h"
#include "dvi/font-files.h"
#include "dvi/fonts.h"
#include "dvi/glyph-draw.h"
#include "dvi/image-target.h"
#include "dvi/offscreen.h"
#include "dvi/page-index.h"
#include "base/globals.h"
#include "base/resources.h"
#include "services/figure-files.h"
#include "services/hypertex.h"
#include "services/search.h"

namespace fuzz {

void init() {
    static bool done = false;
    if (done)
        return;
    done = true;
    // Fonts of the inputs are found in the process's own folder first, then
    // along the seed tree's paths (the empty part of a path stands for those).
    for (const char *var : {"TFMFONTS", "VFFONTS", "OVFFONTS", "T1FONTS"})
        setenv(var, (own_directory() + ":").c_str(), 1);
    offscreen_init("pemu");
    // The page's origin near the top left, so that a small drawing area
    // shows what the page draws.
    resource.xoffset_int = resource.yoffset_int = 8;
    resource.hush_chars = True;
}

void forget_document() {
    forget_document_fonts();
    delete_unused_fonts();
    htex_reset_document();
    full_reset_colors();
    clear_figure_cache();
}

const std::string &own_directory() {
    static std::string dir;
    if (dir.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/pemu-fuzz-" + std::to_string(getpid());
        std::error_code error;
        std::filesystem::remove_all(d, error);
        if (mkdir(d.c_str(), 0700) != 0) {
            std::perror(d.c_str());
            std::abort(); // no input can be tried without its file
        }
        dir = d;
        std::atexit([] {
            std::error_code e;
            std::filesystem::remove_all(dir, e);
        });
    }
    return dir;
}

const std::string &as_file(const uint8_t *data, size_t size, const char *suffix) {
    static std::string path;
    path = own_directory() + "/input" + suffix;
    write_file(path, data, size);
    return path;
}

std::string as_font_file(const uint8_t *data, size_t size, const char *suffix, const char *name) {
    write_file(own_directory() + "/" + name + suffix, data, size);
    return name;
}

dvi_commands &dvi_commands::number(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i)
        bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
}

dvi_commands &dvi_commands::set(uint32_t code, bool move) {
    int n = code < 256 ? 1 : 2;
    return op(static_cast<uint8_t>((move ? 127 : 132) + n)).number(code, n);
}

dvi_commands &dvi_commands::special(const std::string &text) {
    op(239).op(static_cast<uint8_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
}

std::vector<uint8_t> dvi_file(const std::vector<dvi_font> &fonts, const std::vector<dvi_commands> &pages) {
    dvi_commands d;
    auto units = [&] { d.number(25400000, 4).number(473628672, 4).number(1000, 4); };
    auto definitions = [&] {
        for (const dvi_font &f : fonts) {
            d.op(243).op(f.number).number(0, 4).number(static_cast<uint32_t>(f.scale), 4).number(10 << 16, 4);
            d.op(0).op(static_cast<uint8_t>(f.name.size()));
            d.bytes.insert(d.bytes.end(), f.name.begin(), f.name.end());
        }
    };
    d.op(247).op(2);
    units();
    d.op(0);
    uint32_t last_bop = 0xffffffffu;
    for (size_t i = 0; i < pages.size(); ++i) {
        uint32_t bop = static_cast<uint32_t>(d.bytes.size());
        d.op(139).number(static_cast<uint32_t>(i + 1), 4);
        for (int c = 1; c < 10; ++c)
            d.number(0, 4);
        d.number(last_bop, 4);
        last_bop = bop;
        definitions();
        d.bytes.insert(d.bytes.end(), pages[i].bytes.begin(), pages[i].bytes.end());
        d.op(140);
    }
    uint32_t post = static_cast<uint32_t>(d.bytes.size());
    d.op(248).number(last_bop, 4);
    units();
    d.number(50 << 16, 4).number(50 << 16, 4).number(20, 2).number(static_cast<uint32_t>(pages.size()), 2);
    definitions();
    d.op(249).number(post, 4).op(2);
    size_t trailer = d.bytes.size();
    while (d.bytes.size() < trailer + 4 || d.bytes.size() % 4 != 0)
        d.op(223);
    return d.bytes;
}

void write_file(const std::string &path, const uint8_t *data, size_t size) {
    FILE *fp = std::fopen(path.c_str(), "wb");
    if (fp == nullptr || std::fwrite(data, 1, size, fp) != size || std::fclose(fp) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
}

namespace {

struct search_answers {
    void (*yes)(XtPointer) = nullptr;
    void (*cancel)(XtPointer) = nullptr;
    XtPointer arg = nullptr;
    int polls_left = -1;
} answers;

unsigned search_poll(unsigned mask) {
    if (answers.polls_left < 0 || answers.polls_left-- > 0)
        return 0;
    return EV_FIND_CANCEL & mask;
}

Widget search_question(int, int, const std::string &, void (*yes)(XtPointer), void (*cancel)(XtPointer),
                       XtPointer arg) {
    answers.yes = yes;
    answers.cancel = cancel;
    answers.arg = arg;
    return nullptr;
}

} // namespace

void search_steps(const std::string &term, int bits, bool answer_yes, int cancel_after) {
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        install_search_hooks();
        search_ui.poll = search_poll;
        search_ui.question = search_question;
        search_ui.goto_page = [](int page) { current_page = page; };
        search_ui.popup = [](message_kind, int, int, const std::string &) {};
        search_ui.status_append = [](int, const char *, const std::string &) {};
    }
    search_settings &s = search_request;
    search_options_from_bits(s, bits);
    s.searchterm = term;
    s.utf8_term.reset();
    answers = search_answers{};
    answers.polls_left = cancel_after;
    current_page = 0;
    for (int step = 0; step < 3; ++step) {
        if (step == 2)
            search_options_from_bits(s, bits ^ 4);
        s.from_page = current_page;
        dvi_search(&s);
        if (answers.yes != nullptr) {
            auto answer = answer_yes ? answers.yes : answers.cancel;
            answers.yes = answers.cancel = nullptr;
            answer(answers.arg);
        }
    }
    search_reset_info();
    search_signal_page_changed();
    s.searchterm.reset();
    s.utf8_term.reset();
    s.expanded_regexp.clear();
    s.message_window = nullptr;
}

namespace {

// A font of the document, 10 pt at 600 dpi, as load_font has it once its file is found.
struct owned_font {
    font f;
    owned_font() {
        f.name = "fuzz";
        f.size = 600;
        f.dimconv = 5.19;
        f.flags = FONT_IN_USE | FONT_LOADED;
    }
    ~owned_font() { release_font_file(&f); }
};

constexpr int window_side = 64;
// Shrinking costs some 100 ns per pixel under the sanitizers: beyond this
// many pixels of one input's glyphs, glyphs are still decoded and drawn at
// full size, but no longer shrunk, so that a font of glyphs at the size
// bound stays within the time the fuzz run allows one input.
constexpr long shrink_budget = 1L << 24;

void draw_glyph(glyph &g, int s) {
    current_win = win_rec{};
    current_win.shrinkfactor = s;
    current_win.width = current_win.height = window_side;
    globals.redraw_region = {0, window_side, 0, window_side};
    start_page_colors();
    page_image img;
    img.background = static_cast<uint32_t>(bg_current->pixel);
    img.reset(window_side, window_side);
    image_target target(img);
    set_page_target(&target);
    put_glyph(g, window_side / 2, window_side / 2, s);
    set_page_target(nullptr);
}

} // namespace

void load_and_draw_pixel_font(const uint8_t *data, size_t size, const char *suffix,
                              void (*read_index)(font *f, bool hush)) {
    init();
    const std::string &path = as_file(data, size, suffix);
    auto owner = std::make_unique<owned_font>();
    font *f = &owner->f;
    FILE *fp = std::fopen(path.c_str(), "rb");
    if (fp == nullptr)
        return;
    attach_font_file(f, fp, path);
    long budget = shrink_budget;
    surviving_fatal_errors([&] {
        // load_font has read the two bytes that told the format.
        std::getc(fp);
        std::getc(fp);
        read_index(f, false);
        for (uint32_t code = 0; code < f->glyphs.size(); ++code) {
            glyph &g = f->glyphs[code];
            if (g.addr <= 0)
                continue;
            reopen_font_file(f);
            if (std::fseek(f->file.fp, g.addr, SEEK_SET) != 0)
                continue;
            f->read_char_p(f, code);
            // Full size, shrunk to one bit, shrunk to grey levels.
            const struct {
                int s;
                Boolean grey;
            } ways[] = {{1, False}, {2, False}, {3, True}};
            budget -= static_cast<long>(g.bitmap.w) * g.bitmap.h;
            for (const auto &way : ways) {
                if (way.s > 1 && budget < 0)
                    break;
                resource.use_grey = way.grey;
                draw_glyph(g, way.s);
            }
            // As many glyphs at the size bound as a font holds would not
            // fit in memory together.
            g = glyph{};
        }
    });
    resource.use_grey = True;
}

} // namespace fuzz
