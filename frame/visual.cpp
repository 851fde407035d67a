// Visual and colormap, the link colours and the main graphics contexts.
#include "frame/pemu.h"

#include <X11/IntrinsicP.h>
#include <Xm/Xm.h>

#include <cstring>

#include "base/messages.h"
#include "dvi/color-x.h"
#include "dvi/x-target.h"
#include "frame/resource-tables.h"
#include "gui/x_util.h"
#include "services/hypertex.h"


namespace {

// ---------------------------------------------------------------- colours

void lookup_one_link_color(const char *name, const char *fallback, const char *which, std::string *special,
                           Pixel *pixel) {
    // Turns one colour name into two results: the text of a push rgb special in *special and a
    // pixel in *pixel. The text needs only the colour's values, the pixel needs a conversion by
    // the toolkit, so each step has its own fallback.
    XColor exact, screen;
    // The null test comes first, so XLookupColor is not called without a name.
    if (name == nullptr || !XLookupColor(G_display, G_colormap, name, &exact, &screen)) {
        pemu_warning("XLookupColor failed for resource.%s \"%s\"\n- using fallback color \"%s\".", which,
                     name ? name : "", fallback);
        XLookupColor(G_display, G_colormap, fallback, &exact, &screen);
        name = fallback;
    }
    char buf[64];
    // X gives 16-bit channels and the special gets fractions from 0 to 1. BLUE2 has a blue of
    // 61166, and 61166 / 65535 gives "push rgb 0.00 0.00 0.93".
    std::snprintf(buf, sizeof buf, "push rgb %.2f %.2f %.2f", exact.red / 65535.0, exact.green / 65535.0,
                  exact.blue / 65535.0);
    *special = buf;
    XrmValue from, to;
    from.addr = const_cast<char *>(name);
    // The size includes the closing null byte, as Xt expects for strings.
    from.size = static_cast<unsigned>(std::strlen(name) + 1);
    to.addr = reinterpret_cast<XPointer>(pixel);
    to.size = sizeof(Pixel);
    if (!XtConvertAndStore(globals.widgets.top_level, XtRString, &from, XtRPixel, &to)) {
        pemu_warning("String to pixel conversion failed for resource.%s \"%s\"\n- using fallback color \"%s\".",
                     which, name, fallback);
        from.addr = const_cast<char *>(fallback);
        from.size = static_cast<unsigned>(std::strlen(fallback) + 1);
        // XtConvertAndStore may change to.size, so it is set again before the second try.
        to.size = sizeof(Pixel);
        if (!XtConvertAndStore(globals.widgets.top_level, XtRString, &from, XtRPixel, &to))
            *pixel = resource.fore_Pixel;
    }
}

void lookup_link_colors(Pixel *link_pix, Pixel *visited_pix) {
    lookup_one_link_color(resource.link_color, "BLUE2", "link_color", &link_color_special, link_pix);
    lookup_one_link_color(resource.visited_link_color, "Purple4", "visited_link_color",
                          &visited_link_color_special, visited_pix);
}

} // namespace

// ---------------------------------------------------------------- visual

void select_visual_and_colormap() {
    bool progress = globals.debug != 0 && globals.debug != DBG_BATCH;
    G_depth = static_cast<unsigned>(DefaultDepthOfScreen(G_screen));
    G_visual = DefaultVisualOfScreen(G_screen);
    G_colormap = DefaultColormapOfScreen(G_screen);
    if (progress)
        std::printf("--- G_depth: %d\n", G_depth);
    // Any value but BOOL3_FALSE permits this search, while the private colormap further down needs
    // BOOL3_TRUE.
    if (resource.install != BOOL3_FALSE && G_visual->c_class == PseudoColor) {
        if (progress)
            std::printf("--- looking for a better TrueColor visual\n");
        XVisualInfo templ = {};
        templ.screen = XScreenNumberOfScreen(G_screen);
        templ.c_class = TrueColor;
        int count = 0;
        XVisualInfo *list = XGetVisualInfo(G_display, VisualScreenMask | VisualClassMask, &templ, &count);
        XVisualInfo *best = nullptr;
        for (int i = 0; i < count; ++i) {
            if (progress)
                std::printf("--- checking %d\n", list[i].depth);
            int d = list[i].depth;
            bool allowed = d == 1 || d == 2 || d == 4 || d == 8 || d == 15 || d == 16 || d == 24 || d == 32;
            // Takes the deepest listed visual that is strictly deeper than the default; among
            // equals the first stays. With a default depth of 8 and candidates 8, 24 and 32 the
            // result is 32, and a depth of 12 would be passed over.
            if (allowed && d > static_cast<int>(G_depth) && (best == nullptr || d > best->depth))
                best = &list[i];
        }
        if (best != nullptr) {
            if (progress)
                std::printf("--- best depth: %d\n", best->depth);
            G_depth = static_cast<unsigned>(best->depth);
            G_visual = best->visual;
            // A colormap belongs to one visual, and a window made with a mismatched pair fails
            // with BadMatch. The shell therefore gets depth, visual and colormap together.
            G_colormap = XCreateColormap(G_display, RootWindowOfScreen(G_screen), G_visual, AllocNone);
            XInstallColormap(G_display, G_colormap);
            XtVaSetValues(globals.widgets.top_level, XtNdepth, G_depth, XtNvisual, G_visual, XtNcolormap,
                          G_colormap, nullptr);
            static XtConvertArgRec const visual_args[] = {
                {XtWidgetBaseOffset, reinterpret_cast<XtPointer>(XtOffsetOf(WidgetRec, core.screen)),
                 sizeof(Screen *)},
                {XtImmediate, nullptr, sizeof(Colormap)},
            };
            // The colormap is known only at run time, so it goes into a copy of the static
            // template. XtImmediate passes address_id itself as the value, while the screen is
            // read from the widget at the given offset.
            XtConvertArgRec args[2] = {visual_args[0], visual_args[1]};
            args[1].address_id = reinterpret_cast<XtPointer>(G_colormap);
            XtSetTypeConverter(XtRString, XtRPixel, cvt_string_to_visual_pixel, args, 2, XtCacheByDisplay,
                               nullptr);
            // Puts the choice into the screen's resource database as well, so that shells created
            // later can pick up the same visual and colormap. The colormap is written as a
            // hexadecimal id.
            XrmDatabase db = XtScreenDatabase(G_screen);
            XrmPutStringResource(&db, "Pemu*visual", "TrueColor");
            char cmap_text[32];
            std::snprintf(cmap_text, sizeof cmap_text, "0x%lx", static_cast<unsigned long>(G_colormap));
            XrmPutStringResource(&db, "Pemu*colormap", cmap_text);
        }
        if (list)
            XFree(list);
    }
    if (debugging(DBG_GUI))
        std::printf("Compiled with %s, runtime version %d.%d\n", motif_version_string(), xmUseVersion / 1000,
                    xmUseVersion % 1000);
    // With BOOL3_TRUE the visual is still PseudoColor here only if the search above found nothing
    // deeper.
    if (resource.install == BOOL3_TRUE && G_visual->c_class == PseudoColor) {
        if (progress)
            std::printf("--- PseudoColor, trying to install colormap\n");
        XColor black = {}, white = {};
        black.red = black.green = black.blue = 0;
        white.red = white.green = white.blue = 65535;
        // Black and white are allocated before the copy because XCopyColormapAndFree moves this
        // client's cells to the new colormap with their pixel values unchanged. The shell then has
        // to be told of the new colormap.
        XAllocColor(G_display, G_colormap, &black);
        XAllocColor(G_display, G_colormap, &white);
        G_colormap = XCopyColormapAndFree(G_display, G_colormap);
        XtVaSetValues(globals.widgets.top_level, XtNcolormap, G_colormap, nullptr);
    }
    // The colour resources are fetched only now, because converting a name to a pixel allocates in
    // a colormap, and a pixel from one colormap means nothing in another.
    XtGetApplicationResources(globals.widgets.top_level, &resource, color_resources, color_resources_count,
                              nullptr, 0);
    globals.gc.do_copy = resource.copy;
    if (G_depth == 1) {
        if (progress)
            std::printf("--- using depth 1\n");
        resource.use_grey = False;
    }
    init_x_colors(progress);
}

// ---------------------------------------------------------------- GCs, cursors, titles

void create_main_gcs() {
    if (resource.gamma == 0)
        resource.gamma = 1;
    // Rules without a colour of their own follow the foreground. This has to come before the ruler
    // context is made from rule_pixel.
    if (resource.rule_color == nullptr)
        resource.rule_pixel = resource.fore_Pixel;
    Pixel link_pix = resource.fore_Pixel, visited_pix = resource.fore_Pixel;
    lookup_link_colors(&link_pix, &visited_pix);
    // A null first argument makes set_or_create_gc create a context on the top-level window, so
    // that window must exist before this function runs.
    globals.gc.linkcolor = set_or_create_gc(nullptr, GXcopy, link_pix, resource.back_Pixel);
    globals.gc.visited_linkcolor = set_or_create_gc(nullptr, GXcopy, visited_pix, resource.back_Pixel);
    globals.gc.copy = set_or_create_gc(nullptr, GXcopy, resource.fore_Pixel, resource.back_Pixel);
    globals.gc.high = set_or_create_gc(nullptr, GXcopy, resource.hl_Pixel, resource.back_Pixel);
    globals.gc.ruler = set_or_create_gc(nullptr, GXcopy, resource.rule_pixel, resource.fore_Pixel);
    create_glyph_gcs();
}
