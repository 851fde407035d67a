// The colour machinery on the X display: colour cells of G_colormap, the
// glyph and rule contexts of globals.gc, and the windows' backgrounds.
#ifndef PEMU_DVI_COLOR_X_H
#define PEMU_DVI_COLOR_X_H

// Makes the X display the colour device, for G_visual and G_colormap. Then
// the colour records start from the colour resources' pixels, and on
// visuals other than TrueColor greyscaling gets its extra colour planes.
// progress: the start-up's "--- " lines.
void init_x_colors(bool progress);

// Makes the glyph and rule contexts (once the top-level window exists),
// so that a page drawing clips all of them from its start.
void create_glyph_gcs();

#endif
