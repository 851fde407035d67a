// Putting a glyph on the page: the one place where shrink factor and glyph
// forms meet.
#ifndef PEMU_DVI_GLYPH_DRAW_H
#define PEMU_DVI_GLYPH_DRAW_H

#include "dvi/fonts.h"

// Puts glyph g with its reference point at page pixel (x, y) of shrink
// factor s: at s = 1 the glyph's own bitmap, otherwise its shrunk form
// (made on first use and kept in the glyph). The glyph's way goes down to
// the shrinking at most once and back here, to the page target.
void put_glyph(glyph &g, int x, int y, int s);

// The drawing primitives of glyphs, at page pixels of the current shrink
// factor: a 1-bit raster; the glyph's greyscale image, which must exist,
// made anew when it was made for another colour than the current one.
void put_bitmap(const bitmap &bm, int x, int y);
void put_image(glyph &g, int x, int y, int s);

#endif
