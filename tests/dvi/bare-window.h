// A plain X window that the DVI engine draws into as it draws into the page
// window, without the toolkit: the display globals, the graphics contexts
// and the colour device are set up for it. For benchmarks and tests.
#ifndef PEMU_TESTS_DVI_BARE_WINDOW_H
#define PEMU_TESTS_DVI_BARE_WINDOW_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

#include "dvi/color-x.h"
#include "dvi/colors.h"
#include "dvi/dvi-draw.h"
#include "dvi/dvi-init.h"
#include "dvi/draw-target.h"
#include "dvi/page-index.h"
#include "base/globals.h"
#include "base/resources.h"

// The size of the window.
inline int bare_window_w = 0, bare_window_h = 0;

// Maps a w × h window at the top left of the display's screen.
inline bool open_bare_window_on(Display *display, int w, int h) {
    G_display = display;
    if (G_display == nullptr)
        return false;
    int scr = DefaultScreen(G_display);
    G_screen = ScreenOfDisplay(G_display, scr);
    G_visual = DefaultVisual(G_display, scr);
    G_depth = static_cast<unsigned>(DefaultDepth(G_display, scr));
    G_colormap = DefaultColormap(G_display, scr);
    resource.fore_Pixel = BlackPixel(G_display, scr);
    resource.back_Pixel = WhitePixel(G_display, scr);
    resource.hl_Pixel = resource.fore_Pixel;
    XSetWindowAttributes attrs = {};
    attrs.background_pixel = resource.back_Pixel;
    attrs.override_redirect = True;
    attrs.event_mask = StructureNotifyMask;
    Window win = XCreateWindow(G_display, RootWindow(G_display, scr), 0, 0, static_cast<unsigned>(w),
                               static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWBackPixel | CWOverrideRedirect | CWEventMask, &attrs);
    XMapWindow(G_display, win);
    for (XEvent ev;;) {
        XNextEvent(G_display, &ev);
        if (ev.type == MapNotify)
            break;
    }
    // No events from here on: drawing polls the connection, and no toolkit
    // is there to take them.
    XSelectInput(G_display, win, 0);
    XSync(G_display, True);
    for (GC *gc : {&globals.gc.rule, &globals.gc.fore, &globals.gc.fore2_alt1, &globals.gc.fore2_alt2,
                   &globals.gc.high, &globals.gc.copy}) {
        XGCValues v;
        v.foreground = resource.fore_Pixel;
        v.background = resource.back_Pixel;
        *gc = XCreateGC(G_display, win, GCForeground | GCBackground, &v);
    }
    G_image = XCreateImage(G_display, G_visual, 1, XYBitmap, 0, nullptr, 0, 0, 32, 0);
    G_image->bitmap_unit = 32;
    G_image->bitmap_pad = 32;
    G_image->bitmap_bit_order = LSBFirst;
    G_image->byte_order = (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) ? LSBFirst : MSBFirst;
    init_x_colors(false);
    page_win = win_rec{};
    page_win.win = win;
    page_win.width = bare_window_w = w;
    page_win.height = bare_window_h = h;
    globals.ev.flags = EV_IDLE;
    return true;
}

// Opens the display and maps a w × h window at the top left of its screen;
// false when the display cannot be opened.
inline bool open_bare_window(const char *display, int w, int h) {
    return open_bare_window_on(XOpenDisplay(display), w, h);
}

// The page index and page size for drawing page at shrink factor s.
inline void set_up_window_page(int page, int s) {
    current_page = page;
    if (resource.prescan && scanned_page < current_page)
        prescan(globals.dvi_file.bak_fp);
    page_win.shrinkfactor = s;
    globals.page.unshrunk_w = pageinfo_get_window_width(page);
    globals.page.unshrunk_h = pageinfo_get_window_height(page);
    init_page();
}

// One page as redraw_page draws it: the page's background, a cleared
// window (unless clear is false), then region (window pixels; by default all
// of the window) redrawn; done once the server has done it, unless sync is
// false. What shows of the window is page_win's width and height.
inline void draw_window_page(int page, int s, bool clear = true, redraw_box region = {}, bool sync = true) {
    set_up_window_page(page, s);
    use_page_background(page_background_color(current_page));
    if (clear)
        clear_window_for_page();
    current_win = page_win;
    globals.redraw_region = region.max_x > region.min_x ? region : redraw_box{0, bare_window_w, 0, bare_window_h};
    draw_page();
    if (sync)
        XSync(G_display, False);
}

// The window's pixels, row after row.
inline std::vector<uint32_t> window_pixels(int w, int h) {
    XImage *img = XGetImage(G_display, page_win.win, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                            AllPlanes, ZPixmap);
    std::vector<uint32_t> out;
    if (img == nullptr)
        return out;
    out.reserve(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(static_cast<uint32_t>(XGetPixel(img, x, y)));
    XDestroyImage(img);
    return out;
}

#endif
