// The cursors of the page window.
#include "frame/pemu.h"

#include <vector>

#include "base/messages.h"
#include "base/resources.h"

namespace {

// Cursor shapes as pictures: '#' ink, '.' mask only, ' ' transparent.
const char *const drawing_shape[] = {
    " ############## ", " #............# ", "  #..........#  ", "  #..######..#  ",
    "   #..####..#   ", "    #..##..#    ", "     #....#     ", "      #..#      ",
    "      #..#      ", "     #....#     ", "    #..##..#    ", "   #..####..#   ",
    "  #.########.#  ", "  #..........#  ", " #............# ", " ############## ",
};
const char *const ready_shape[] = {
    "     ######         ", "   ##......##       ", "  #..........#      ", " #............#     ",
    " #............#     ", "#..............#    ", "#..............#    ", "#..............#    ",
    "#..............#    ", " #............#     ", " #............#     ", "  #..........##     ",
    "   ##......#####    ", "     ######..###    ", "            #..##   ", "             #..##  ",
    "              #..## ", "               #..##", "                #..#", "                 ###",
};
const char *const drag_h_shape[] = {
    "  #           #  ", " ##           ## ", "#################", "#################",
    " ##           ## ", "  #           #  ", "                 ",
};
const char *const drag_v_shape[] = {
    "  #    ", " ###   ", "#####  ", "  ##   ", "  ##   ", "  ##   ", "  ##   ", "  ##   ", "  ##   ",
    "  ##   ", "  ##   ", "  ##   ", "  ##   ", "  ##   ", "#####  ", " ###   ", "  #    ",
};
const char *const drag_a_shape[] = {
    "        #        ", "       ###       ", "      #####      ", "        #        ",
    "        #        ", "        #        ", "  #     #     #  ", " ##     #     ## ",
    "#################", " ##     #     ## ", "  #     #     #  ", "        #        ",
    "        #        ", "        #        ", "      #####      ", "       ###       ",
    "        #        ",
};

// An XBM-style bitmap (rows padded to bytes, lowest bit leftmost).
Pixmap shape_bitmap(const char *const *rows, int w, int h, bool mask) {
    // Rounds the width up to whole bytes. The 20-wide ready shape takes (20 + 7) / 8 = 3 bytes a
    // row, 60 bytes in all, while a 7-wide shape takes one byte a row.
    int stride = (w + 7) / 8;
    std::vector<char> bits(static_cast<size_t>(stride * h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            char c = rows[y][x];
            // Ink goes into both bitmaps. A '.' goes only into the mask, so it shows in the
            // background colour, and a blank goes into neither and lets the window show through.
            // Column 10 sets bit 2 of the second byte of its row.
            if (c == '#' || (mask && c == '.'))
                bits[static_cast<size_t>(y * stride + x / 8)] |= static_cast<char>(1 << (x % 8));
        }
    return XCreateBitmapFromData(G_display, RootWindowOfScreen(G_screen), bits.data(), static_cast<unsigned>(w),
                                 static_cast<unsigned>(h));
}

// Builds source and mask from the same rows, since XCreatePixmapCursor wants both of one size. The
// hot spot (hx, hy) must lie inside the w x h picture.
Cursor shape_cursor(const char *const *rows, int w, int h, int hx, int hy, XColor *fg, XColor *bg) {
    Pixmap source = shape_bitmap(rows, w, h, false);
    Pixmap mask = shape_bitmap(rows, w, h, true);
    Cursor c = XCreatePixmapCursor(G_display, source, mask, fg, bg, static_cast<unsigned>(hx),
                                   static_cast<unsigned>(hy));
    // The server needs the pixmaps only while it makes the cursor, so they can go at once.
    XFreePixmap(G_display, source);
    XFreePixmap(G_display, mask);
    return c;
}

} // namespace

void create_cursors() {
    XColor fg = {}, bg = {}, exact;
    // A pixel of -1 means that no cursor colour was chosen. A chosen pixel is looked up in the
    // colormap because cursors are made from RGB values, not from pixels.
    if (resource.cr_Pixel != static_cast<Pixel>(-1)) {
        fg.pixel = resource.cr_Pixel;
        XQueryColor(G_display, G_colormap, &fg);
    } else if (!XParseColor(G_display, G_colormap, "black", &fg)) {
        // If the name cannot be parsed, the screen's own black pixel is turned into RGB instead.
        fg.pixel = BlackPixelOfScreen(G_screen);
        XQueryColor(G_display, G_colormap, &fg);
    }
    if (!XParseColor(G_display, G_colormap, "white", &bg)) {
        bg.pixel = WhitePixelOfScreen(G_screen);
        XQueryColor(G_display, G_colormap, &bg);
    }
    (void)exact;
    // The tables carry no lengths, so the width and height given here must match their rows: a
    // larger number would read past a string or past the table.
    globals.cursor.drawing = shape_cursor(drawing_shape, 16, 16, 8, 8, &fg, &bg);
    // The hot spot lies within the round part of the picture, not in the middle of the 20 x 20
    // square.
    globals.cursor.ready = shape_cursor(ready_shape, 20, 20, 7, 7, &fg, &bg);
    globals.cursor.drag_v = shape_cursor(drag_v_shape, 7, 17, 3, 8, &fg, &bg);
    globals.cursor.drag_h = shape_cursor(drag_h_shape, 17, 7, 8, 3, &fg, &bg);
    globals.cursor.drag_a = shape_cursor(drag_a_shape, 17, 17, 8, 8, &fg, &bg);
    globals.cursor.corrupted = XCreateFontCursor(G_display, 150);
    globals.cursor.pause = XCreateFontCursor(G_display, 150);
    globals.cursor.link = XCreateFontCursor(G_display, 60);
    globals.cursor.rule = XCreateFontCursor(G_display, 34);
    globals.cursor.mag = XCreateFontCursor(G_display, 34);
    globals.cursor.text = XCreateFontCursor(G_display, 30);
    // Font cursors start out black on white. Only this one is given the colours worked out above.
    XRecolorCursor(G_display, globals.cursor.mag, &fg, &bg);
}
