// Starting the PostScript renderer on first need.
#include "services/ps-start.h"

#include <X11/Xlib.h>

#include "base/messages.h"
#include "dvi/draw-state.h"
#include "dvi/geom-scan.h"
#include "base/resources.h"
#include "services/figure-box.h"
#include "services/figure-files.h"
#include "services/ghostscript.h"
#include "services/psfile-args.h"

namespace {

// Puts off the start of ghostscript until a page needs it. install_ps_handlers loads psp with the
// lazy set; its drawbegin and beginheader entries run ps_init_lazy and then repeat the call
// through psp, so by then psp must hold another set, or they would call themselves again. A start
// that is switched off or fails leaves no_ps_procs there. ps_destroy is the common end, reached
// from the exit procedure and from the X I/O error handler.
XIOErrorHandler previous_io_error_handler = nullptr;

// The X connection is gone: the child must not outlive the viewer.
int ps_io_error_handler(Display *display) {
    ps_destroy();
    return previous_io_error_handler != nullptr ? previous_io_error_handler(display) : 0;
}

void ps_init_lazy() {
    XIOErrorHandler previous = XSetIOErrorHandler(ps_io_error_handler);
    // On a later run the handler is already set; saving it as its own predecessor would make it
    // call itself without end.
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

void report_figure_box(void *scan, long x1, long y1, long x2, long y2) {
    auto *info = static_cast<geom_scan_info *>(scan);
    auto *box = static_cast<geom_box_info *>(info->data);
    box->box_cb(info, static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2));
}

void scan_figure_box(geom_scan_info *info, const char *text, size_t) {
    auto *box = static_cast<geom_box_info *>(info->data);
    if (box == nullptr || box->box_cb == nullptr)
        return;
    // The shift drops 16 fraction bits: 0x28000, which is 2.5, gives 2.
    prescan_figure_bbox(info, report_figure_box, text, currinf.pos.dvi_h >> 16, currinf.pos.pixel_v);
}

} // namespace

const ps_procs lazy_ps_procs = {null_toggle_proc, null_proc,     null_proc, null_proc,        drawbegin_lazy, null_str_proc,
                                nullptr,          null_str_proc, beginheader_lazy, null_proc, null_proc};

void install_ps_handlers() {
    no_ps_procs.drawbegin = drawbegin_bbox_only;
    psp = lazy_ps_procs;
    ps_page_procs.begin = ps_begin_page;
    ps_page_procs.end = ps_end_page;
    ps_page_procs.settle = settle_gs;
    exit_procs.destroy_ghostscript = ps_destroy;
    geom_hooks.prescan_figure_bbox = scan_figure_box;
}

void ps_destroy() {
    psp.destroy();
    remove_figure_cache_files();
}
