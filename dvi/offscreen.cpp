// Drawing pages into memory.
#include "dvi/offscreen.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "dvi/dvi-draw.h"
#include "dvi/dvi-init.h"
#include "dvi/page-index.h"
#include "frame/kpse-glue.h"
#include "frame/messages.h"
#include "frame/resources.h"

namespace {

char *text(const char *s) { return const_cast<char *>(s); }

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
    resource.t1lib = False;
    resource.paper = text("a4");
    resource.prescan = True;
    resource.postscript = 1;
    resource.use_color = True;
    resource.use_grey = False;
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
    kpse_start(argv0, resource.pixels_per_inch, resource.mfmode, resource.alt_font);
    kpse_enable_generation(resource.make_pk);
}

bool offscreen_open(const char *path) {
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

void offscreen_draw_page(int page, int s, page_image &img) {
    current_page = page;
    if (resource.prescan && scanned_page < current_page)
        prescan(globals.dvi_file.bak_fp);
    current_win = win_rec{};
    current_win.shrinkfactor = s;
    page_win.shrinkfactor = s;
    globals.page.unshrunk_w = pageinfo_get_window_width(page);
    globals.page.unshrunk_h = pageinfo_get_window_height(page);
    init_page();
    img.reset(globals.page.w, globals.page.h);
    current_win.width = globals.page.w;
    current_win.height = globals.page.h;
    globals.redraw_region = {0, globals.page.w, 0, globals.page.h};
    image_target target(img);
    set_page_target(&target);
    draw_page();
    set_page_target(nullptr);
}
