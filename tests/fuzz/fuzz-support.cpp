// What the fuzz targets share.
#include "tests/fuzz/fuzz-support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dvi/colors.h"
#include "dvi/dvi-draw.h"
#include "dvi/font-files.h"
#include "dvi/fonts.h"
#include "dvi/glyph-draw.h"
#include "dvi/image-target.h"
#include "dvi/offscreen.h"
#include "base/globals.h"
#include "base/resources.h"

namespace fuzz {

void init() {
    static bool done = false;
    if (done)
        return;
    done = true;
    offscreen_init("pemu");
    // The page's origin near the top left, so that a small drawing area
    // shows what the page draws.
    resource.xoffset_int = resource.yoffset_int = 8;
    resource.hush_chars = True;
}

const std::string &as_file(const uint8_t *data, size_t size, const char *suffix) {
    static std::string path;
    if (path.empty()) {
        const char *dir = std::getenv("TMPDIR");
        path = std::string(dir && *dir ? dir : "/tmp") + "/pemu-fuzz-" + std::to_string(getpid()) + suffix;
        std::atexit([] { std::remove(path.c_str()); });
    }
    FILE *fp = std::fopen(path.c_str(), "wb");
    if (fp == nullptr || std::fwrite(data, 1, size, fp) != size || std::fclose(fp) != 0) {
        std::perror(path.c_str());
        std::abort(); // no input can be tried without its file
    }
    return path;
}

std::string as_font_file(const uint8_t *data, size_t size, const char *suffix) {
    const std::string &path = as_file(data, size, suffix);
    size_t slash = path.rfind('/');
    static bool moved = false;
    if (!moved) {
        moved = true;
        std::string dir = path.substr(0, slash);
        if (chdir(dir.c_str()) != 0) {
            std::perror(dir.c_str());
            std::abort();
        }
    }
    std::string name = path.substr(slash + 1);
    return name.substr(0, name.size() - std::strlen(suffix));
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
