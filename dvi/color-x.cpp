// Colour cells, contexts and backgrounds on the X display.
#include "dvi/color-x.h"

#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>

#include <cstdio>
#include <vector>

#include "base/globals.h"
#include "base/resources.h"
#include "dvi/color-change.h"
#include "dvi/colors.h"
#include "dvi/x-target.h"

namespace {

// Connects the colour code to Xlib. init_x_colors describes the visual in x_device, fills in the
// callbacks and makes it the current device; colour changes then reach the server through those
// callbacks. Contexts cannot be created before the top-level widget is realized, so set_gc skips
// missing ones until then and create_glyph_gcs makes those still absent.
color_device x_device;

bool x_alloc_cell(color_value *c, unsigned long *pixel) {
    XColor xc = {};
    xc.red = c->red;
    xc.green = c->green;
    xc.blue = c->blue;
    xc.flags = DoRed | DoGreen | DoBlue;
    // XAllocColor overwrites the colour with what the cell really holds, and that is passed back
    // through c.
    if (!XAllocColor(G_display, G_colormap, &xc))
        return false;
    *pixel = xc.pixel;
    *c = {xc.red, xc.green, xc.blue};
    return true;
}

void x_free_cells(const unsigned long *pixels, size_t n) {
    // XFreeColors takes a pointer to non-const pixels, hence the copy.
    std::vector<unsigned long> copy(pixels, pixels + n);
    XFreeColors(G_display, G_colormap, copy.data(), static_cast<int>(copy.size()), 0);
}

bool x_alloc_planes(unsigned long *base, unsigned long planes[4]) {
    // One base pixel with four planes reserves 2^4 = 16 writable cells, one for each combination
    // of plane bits.
    return XAllocColorCells(G_display, G_colormap, False, planes, 4, base, 1) != 0;
}

void x_store_cell(unsigned long pixel, const color_value &c) {
    XColor xc = {};
    xc.pixel = pixel;
    xc.red = c.red;
    xc.green = c.green;
    xc.blue = c.blue;
    xc.flags = DoRed | DoGreen | DoBlue;
    XStoreColor(G_display, G_colormap, &xc);
}

bool can_make_gcs() {
    return globals.widgets.top_level != nullptr && XtIsRealized(globals.widgets.top_level);
}

void set_gc(GC *gc, const gc_setting &s) {
    // An existing context can be changed at any time; only making a new one needs the realized
    // widget.
    if (*gc != nullptr || can_make_gcs())
        *gc = set_or_create_gc(*gc, s.function, s.foreground, s.background);
}

void x_apply_contexts(const glyph_contexts &gcs) {
    set_gc(&globals.gc.rule, gcs.rule);
    set_gc(&globals.gc.fore, gcs.fore);
    switch (gcs.second) {
    case second_gc::none:
        // fore2 is only an alias of one of the two alternates. Null marks it as unused while the
        // alternates stay for later changes.
        globals.gc.fore2 = nullptr;
        break;
    case second_gc::alt1:
        set_gc(&globals.gc.fore2_alt1, gcs.fore2);
        // Assigned after set_gc, which may have just created the context.
        globals.gc.fore2 = globals.gc.fore2_alt1;
        break;
    case second_gc::alt2:
        set_gc(&globals.gc.fore2_alt2, gcs.fore2);
        globals.gc.fore2 = globals.gc.fore2_alt2;
        break;
    }
}

void x_set_page_background(unsigned long pixel) {
    if (page_win.win != 0)
        XSetWindowBackground(G_display, page_win.win, pixel);
    if (globals.widgets.clip_widget != nullptr)
        XtVaSetValues(globals.widgets.clip_widget, XtNbackground, static_cast<Pixel>(pixel), nullptr);
}

// The page window keeps the base pixel too: the planes are ORed onto what it
// shows.
void x_set_plane_background(unsigned long pixel) {
    x_set_page_background(pixel);
    Widget w = globals.widgets.scrolled_win;
    if (w != nullptr) {
        // An unrealized widget has no window yet; the resource set below gives it the colour when
        // it is realized.
        if (XtIsRealized(w))
            XSetWindowBackground(G_display, XtWindow(w), pixel);
        XtVaSetValues(w, XtNbackground, static_cast<Pixel>(pixel), nullptr);
    }
    if (page_win.win != 0) {
        // Setting a window's background does not repaint what it already shows, so it has to be
        // cleared before anything is ORed onto it.
        clear_whole_page_window();
        page_target().window_cleared(pixel);
    }
}

color_value color_of_pixel(unsigned long pixel) {
    XColor xc = {};
    xc.pixel = pixel;
    XQueryColor(G_display, G_colormap, &xc);
    return {xc.red, xc.green, xc.blue};
}

} // namespace

void init_x_colors(bool progress) {
    // DirectColor does not count as true colour here and takes the palette way.
    x_device.true_color = G_visual->c_class == TrueColor;
    x_device.red_mask = G_visual->red_mask;
    x_device.green_mask = G_visual->green_mask;
    x_device.blue_mask = G_visual->blue_mask;
    // Bits per pixel come from the image format, as they can differ from the depth: a 24-bit
    // visual often uses 32.
    XImage *header = grey_image_header();
    x_device.bits_per_pixel = header->bits_per_pixel;
    x_device.msb_first = header->byte_order == MSBFirst;
    x_device.alloc_cell = x_alloc_cell;
    x_device.free_cells = x_free_cells;
    x_device.alloc_planes = x_alloc_planes;
    x_device.store_cell = x_store_cell;
    x_device.apply_contexts = x_apply_contexts;
    x_device.set_page_background = x_set_page_background;
    x_device.set_plane_background = x_set_plane_background;
    // Comes after the masks are filled in and before init_colors, so that the colours are set up
    // for this device.
    set_color_device(&x_device);
    // Greyscale images are written in 8, 16, 24 or 32 bits per pixel only.
    int bpp = x_device.bits_per_pixel;
    if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        resource.use_grey = False;

    // Read before alloc_extra_planes runs, so that the background colour is at hand for the cell
    // stored at the end.
    color_value bg = color_of_pixel(resource.back_Pixel);
    init_colors(color_of_pixel(resource.fore_Pixel), resource.fore_Pixel, bg, resource.back_Pixel);
    if (!resource.use_grey || x_device.true_color)
        return;
    if (progress)
        std::printf("--- using grey, but not TrueColor\n");
    // Only grey on a palette visual gets this far; TrueColor composes its levels and needs no
    // planes.
    alloc_extra_planes();
    if (!globals.gc.do_copy && extra_planes_allocated()) {
        if (progress)
            std::printf("--- not using copy\n");
        x_store_cell(resource.back_Pixel, bg);
    }
}

void create_glyph_gcs() {
    // Contexts that already exist keep their settings. New ones start as plain copy in the
    // resource colours.
    for (GC *gc : {&globals.gc.rule, &globals.gc.fore, &globals.gc.fore2_alt1, &globals.gc.fore2_alt2})
        if (*gc == nullptr)
            *gc = set_or_create_gc(nullptr, GXcopy, resource.fore_Pixel, resource.back_Pixel);
}
