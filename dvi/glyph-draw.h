// Putting a glyph on the page: the one place where shrink factor and glyph
// forms meet.
#ifndef PEMU_DVI_GLYPH_DRAW_H
#define PEMU_DVI_GLYPH_DRAW_H

#include "dvi/fonts.h"

// Puts glyph g with its reference point at page pixel (x, y) of shrink
// factor s: at s = 1 the glyph's own bitmap, otherwise its shrunk form
// (made on first use and kept in the glyph).
void put_glyph(glyph &g, int x, int y, int s);

#endif
