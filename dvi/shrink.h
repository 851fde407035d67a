// Shrunk forms of glyphs: a 1-bit bitmap in which a pixel is set when
// enough of the s × s source pixels under it are set, or a greyscale image
// whose pixels step from background to foreground with their number.
#ifndef PEMU_DVI_SHRINK_H
#define PEMU_DVI_SHRINK_H

#include <cstdint>

#include "dvi/fonts.h"

// Where the source bitmap is cut into bands: the reference column starts a
// band and the reference row ends one, so that the reference point maps
// into the shrunk pixel that holds it.
struct shrink_geometry {
    int x2 = 0, y2 = 0;                 // the hot spot at shrink s
    int64_t first_cols = 0, first_rows = 0; // size of the first bands
    int64_t w = 0, h = 0;               // size of the shrunk forms
};
shrink_geometry shrunk_geometry(const glyph &g, int s);

// Set pixels of a w × h rectangle from column x of the rows that start at
// row0, bytes_wide bytes apart.
unsigned long sample_area(const uint32_t *row0, int bytes_wide, int x, int w, int h);

// The fewest set source pixels of an s × s band that make a 1-bit shrunk
// pixel: densityPercent of them, at least one.
int64_t density_threshold(int s, int density_percent);

// Build g's shrunk bitmap (bitmap2) or greyscale image (grey_image, for
// fg_current) and the hot spot x2, y2 for shrink factor s > 1.
void shrink_glyph(glyph &g, int s);
void shrink_glyph_grey(glyph &g, int s);

#endif
