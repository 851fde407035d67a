// Shrunk forms of glyphs.
#ifndef PEMU_DVI_SHRINK_H
#define PEMU_DVI_SHRINK_H

#include "dvi/fonts.h"

// Builds g's 1-bit shrunk bitmap for shrink factor s and its hot spot: a
// shrunk pixel is set when enough of the source pixels under it are set.
void shrink_glyph(glyph &g, int s);

#endif
