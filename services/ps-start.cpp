// Starting the PostScript renderer on first need.
#include "services/ps-start.h"

#include <X11/Xlib.h>

#include "base/messages.h"
#include "base/resources.h"
#include "services/figure-box.h"
#include "services/figure-files.h"
#include "services/ghostscript.h"

namespace {

XIOErrorHandler previous_io_error_handler = nullptr;

// The X connection is gone: the child must not outlive the viewer.
int ps_io_error_handler(Display *display) {
    ps_destroy();
    return previous_io_error_handler != nullptr ? previous_io_error_handler(display) : 0;
}

void ps_init_lazy() {
    XIOErrorHandler previous = XSetIOErrorHandler(ps_io_error_handler);
    if (previous != ps_io_error_handler)
        previous_io_error_handler = previous;
    if (!resource.use_gs || !initGS())
        psp = no_ps_procs;
}

void drawbegin_lazy(int x, int y, const char *text) {
    if (resource.postscript == 0) {
        draw_bbox_here();
        return;
    }
    ps_init_lazy();
    psp.drawbegin(x, y, text);
}

void beginheader_lazy() {
    ps_init_lazy();
    psp.beginheader();
}

} // namespace

const ps_procs lazy_ps_procs = {null_toggle_proc, null_proc,     null_proc, null_proc,        drawbegin_lazy, null_str_proc,
                                nullptr,          null_str_proc, beginheader_lazy, null_proc, null_proc};

void install_ps_handlers() {
    no_ps_procs.drawbegin = drawbegin_bbox_only;
    psp = lazy_ps_procs;
    ps_page_procs.begin = ps_begin_page;
    ps_page_procs.end = ps_end_page;
    exit_procs.destroy_ghostscript = ps_destroy;
}

void ps_destroy() {
    psp.destroy();
    remove_figure_cache_files();
}
