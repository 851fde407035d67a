// The window icon: a sheet of paper with lines of type and a gold pen,
// drawn at three sizes into XPM text.
#include "gui/window-icon.h"

#include <X11/Shell.h>
#include <X11/Xutil.h>
#include <X11/xpm.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/globals.h"
#include "base/messages.h"

namespace {

// Palette characters: one per colour, none of them '"' or '\\'.
const char palette_chars[] = " .+@#$%&*=-;>,')!~{]^/(_:<[}|1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ`?";

struct rgb {
    int r, g, b;
};

rgb mix(rgb a, rgb b, double t) {
    return {static_cast<int>(a.r + (b.r - a.r) * t), static_cast<int>(a.g + (b.g - a.g) * t),
            static_cast<int>(a.b + (b.b - a.b) * t)};
}

// colours - 1 shades after None: greys from near black to white, then
// browns to golds.
std::vector<rgb> shades(int colours) {
    int n = colours - 1;
    int greys = (n + 1) / 2, golds = n - greys;
    std::vector<rgb> out;
    for (int i = 0; i < greys; ++i)
        out.push_back(mix({24, 24, 24}, {255, 255, 255}, greys > 1 ? double(i) / (greys - 1) : 1.0));
    for (int i = 0; i < golds; ++i)
        out.push_back(mix({110, 62, 24}, {240, 200, 60}, golds > 1 ? double(i) / (golds - 1) : 1.0));
    return out;
}

// The shade of pixel (x, y) on a size × size picture: -1 is transparent,
// 0..greys-1 greys (dark to light), greys.. golds (brown to gold).
int shade_at(int x, int y, int size, int greys, int golds) {
    double u = (x + 0.5) / size, v = (y + 0.5) / size;
    // The pen: a band from the top right towards the bottom middle.
    double d = (u - 0.95) + (v - 0.05) * 0.55; // 0 on the pen's axis
    if (d > -0.08 && d < 0.08 && v < 0.85 && u > 0.45) {
        double along = std::clamp((0.85 - v) / 0.85, 0.0, 1.0);
        double across = 1.0 - std::abs(d) / 0.08;
        return greys + std::min(golds - 1, static_cast<int>((0.4 * along + 0.6 * across) * golds));
    }
    if (u < 0.12 || u > 0.80 || v < 0.06 || v > 0.94)
        return -1;
    // The sheet's edge, then lines of type on a paper that lightens upwards.
    if (u < 0.16 || u > 0.76 || v < 0.10 || v > 0.90)
        return greys / 3;
    double line = (v - 0.18) * 8.0;
    if (v > 0.16 && v < 0.84 && u > 0.22 && u < 0.70 && line - static_cast<int>(line) < 0.45)
        return static_cast<int>(std::abs(u - 0.46) * 2.0 * (greys / 2));
    return std::min(greys - 1, greys / 2 + static_cast<int>((1.0 - v) * (greys / 2)));
}

int colours_for(int size) { return size == 48 ? 35 : size == 16 ? 81 : 20; }

Pixmap icon_pixmap = None, icon_mask = None;
bool icon_made = false;

} // namespace

std::vector<std::string> window_icon_xpm(int size) {
    if (size != 48 && size != 16)
        size = 32;
    int colours = colours_for(size);
    std::vector<rgb> palette = shades(colours);
    int golds = colours - 1 - static_cast<int>((colours) / 2);
    int greys = colours - 1 - golds;
    std::vector<std::string> out;
    char line[64];
    std::snprintf(line, sizeof line, "%d %d %d 1", size, size, colours);
    out.emplace_back(line);
    out.push_back(std::string(1, palette_chars[0]) + " c None");
    for (int i = 0; i < colours - 1; ++i) {
        std::snprintf(line, sizeof line, "%c c #%02X%02X%02X", palette_chars[i + 1], palette[static_cast<size_t>(i)].r,
                      palette[static_cast<size_t>(i)].g, palette[static_cast<size_t>(i)].b);
        out.emplace_back(line);
    }
    for (int y = 0; y < size; ++y) {
        std::string row;
        for (int x = 0; x < size; ++x)
            row += palette_chars[shade_at(x, y, size, greys, golds) + 1];
        out.push_back(row);
    }
    return out;
}

int window_icon_size(int max_height) {
    if (max_height > 47)
        return 48;
    if (max_height > 31)
        return 32;
    if (max_height > 15)
        return 16;
    return 32;
}

void set_icon_and_title(Widget shell, const std::string &title, const std::string &icon_name) {
    if (!icon_made) {
        int max_height = -1;
        XIconSize *sizes = nullptr;
        int count = 0;
        if (XGetIconSizes(G_display, RootWindowOfScreen(G_screen), &sizes, &count) && sizes != nullptr) {
            if (count > 0)
                max_height = sizes[0].max_height;
            XFree(sizes);
        }
        Window window = XtWindow(globals.widgets.top_level);
        pemu_assert(window != 0, "");
        std::vector<std::string> xpm = window_icon_xpm(window_icon_size(max_height));
        std::vector<char *> data;
        for (std::string &s : xpm)
            data.push_back(s.data());
        XpmAttributes attrs = {};
        attrs.valuemask = XpmVisual | XpmColormap | XpmDepth | XpmCloseness | XpmReturnAllocPixels;
        attrs.visual = G_visual;
        attrs.colormap = G_colormap;
        attrs.depth = G_depth;
        attrs.closeness = 65535;
        // A picture that cannot be made leaves no icon; the titles still go.
        if (XpmCreatePixmapFromData(G_display, window, data.data(), &icon_pixmap, &icon_mask, &attrs) !=
            XpmSuccess) {
            icon_pixmap = icon_mask = None;
        }
        XpmFreeAttributes(&attrs);
        icon_made = true;
    }
    if (icon_pixmap != None)
        XtVaSetValues(shell, XtNiconPixmap, icon_pixmap, XtNiconMask, icon_mask, nullptr);
    XtVaSetValues(shell, XtNtitle, title.c_str(), XtNiconName, icon_name.c_str(), XtNinput, True, nullptr);
}
