// Drawing pages into memory.
#include "dvi/offscreen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "base/kpse-glue.h"
#include "base/messages.h"
#include "base/resources.h"
#include "dvi/colors.h"
#include "dvi/dvi-draw.h"
#include "dvi/dvi-init.h"
#include "dvi/page-index.h"
#include "dvi/shrink.h"
#include "dvi/t1-fonts.h"

namespace {

char *text(const char *s) { return const_cast<char *>(s); }

int last_shrink_factor = 0;

// What changing the shrink factor does to the caches in the viewer: the
// shrunk forms are made for one factor; factor 1 uses none.
void use_shrink_factor(int s) {
    if (s == 1 || s == last_shrink_factor)
        return;
    last_shrink_factor = s;
    if (resource.use_grey)
        fg_active = nullptr;
    reset_fonts();
}

void draw_into(int page, int s, page_image &img, int max_w, int max_h) {
    current_win = win_rec{};
    current_win.shrinkfactor = s;
    page_win.shrinkfactor = s;
    use_shrink_factor(s);
    globals.page.unshrunk_w = pageinfo_get_window_width(page);
    globals.page.unshrunk_h = pageinfo_get_window_height(page);
    init_page();
    use_page_background(page_background_color(current_page));
    img.background = static_cast<uint32_t>(bg_current->pixel);
    int w = std::min(max_w > 0 && max_w < globals.page.w ? max_w : globals.page.w, max_drawable_side);
    int h = std::min(max_h > 0 && max_h < globals.page.h ? max_h : globals.page.h, max_drawable_side);
    // As a window shows a part of a page too large for it, the image holds
    // the top of a page too large for memory.
    h = std::max(1, std::min(h, static_cast<int>(max_offscreen_pixels / std::max(w, 1))));
    img.resize(w, h);
    current_win.width = w;
    current_win.height = h;
    globals.redraw_region = {0, w, 0, h};
    image_target target(img, image_target::background::to_fill);
    // Put back however the drawing ends: a fatal error unwinds past it, and a
    // font freed later must not reach a target that is gone.
    struct in_place {
        explicit in_place(draw_target &t) { set_page_target(&t); }
        ~in_place() { set_page_target(nullptr); }
    } drawing_into(target);
    draw_page();
}

} // namespace

void offscreen_init(const char *argv0) {
    if (globals.program_name.empty())
        globals.program_name = "pemu";
    resource.pixels_per_inch = 600;
    resource.shrink_factor = 1;
    resource.density = 40;
    resource.omega = True;
    resource.alt_font = text("cmr10");
    resource.make_pk = False;
    resource.t1lib = True;
    resource.paper = text("a4");
    resource.prescan = True;
    resource.postscript = 1;
    resource.use_color = True;
    resource.use_grey = True;
    resource.gamma = 1;
    resource.copy = False;
    resource.thorough = False;
    resource.pause_special = text("pemu:pause");
    resource.xoffset_int = resource.pixels_per_inch;
    resource.yoffset_int = resource.pixels_per_inch;
    resource.hush_stdout = False;
    // kpathsea finds its configuration from where the program lies.
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = '\0';
        argv0 = self;
    }
    set_color_device(nullptr);
    offscreen_set_colors({0, 0, 0}, {65535, 65535, 65535});
    kpse_start(argv0, resource.pixels_per_inch, resource.mfmode, resource.alt_font);
    kpse_enable_generation(resource.make_pk);
}

bool offscreen_open(const char *path) {
    if (resource.t1lib)
        init_t1();
    set_paper_type(resource.paper);
    char *real = realpath(path, nullptr);
    globals.dvi_name = real != nullptr ? real : path;
    std::free(real);
    size_t slash = globals.dvi_name.rfind('/');
    globals.dvi_file.dirname = slash == std::string::npos ? "./" : globals.dvi_name.substr(0, slash + 1);
    globals.dvi_file.dirlen = static_cast<int>(globals.dvi_file.dirname.size());
    dvi_error_code err = DVI_OK;
    if (!internal_open_dvi(globals.dvi_name.c_str(), &err, true)) {
        pemu_error("Could not open %s: %s.", globals.dvi_name.c_str(), get_dvi_error(err));
        return false;
    }
    return true;
}

void offscreen_set_colors(const color_value &fg, const color_value &bg) {
    unsigned long fg_pixel = compose_pixel(fg), bg_pixel = compose_pixel(bg);
    resource.fore_Pixel = fg_pixel;
    resource.back_Pixel = bg_pixel;
    init_colors(fg, fg_pixel, bg, bg_pixel);
}

void offscreen_draw_page(int page, int s, page_image &img, int max_w, int max_h) {
    current_page = page;
    // A special that switches prescanning on asks for the page once more.
    for (int pass = 0; pass < 2; ++pass) {
        globals.ev.flags &= ~EV_NEWPAGE;
        if (scanned_page < current_page)
            prescan(globals.dvi_file.bak_fp);
        draw_into(page, s, img, max_w, max_h);
        if (!(globals.ev.flags & EV_NEWPAGE))
            break;
    }
    globals.ev.flags &= ~EV_NEWPAGE;
}
