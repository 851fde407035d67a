// Fonts drawn from their Type 1 outlines: found through the font map,
// loaded on their first character, rendered at the font's size with the
// advances of their TFM files, and switched to their pixel version when
// the outline cannot be used.
#ifndef PEMU_DVI_T1_FONTS_H
#define PEMU_DVI_T1_FONTS_H

#include <cstdint>
#include <string>

#include "dvi/fonts.h"
#include "dvi/t1-layer.h"

// The resolution glyphs are rendered at.
inline constexpr float T1_DPI = 600.0f;

// Starts the renderer, reads pemu.cfg and the maps it names, and lets
// font_open find Type 1 fonts.
void init_t1();

// Closes every outline read and forgets the metrics and the font maps, then
// reads pemu.cfg and its maps again: each font is read afresh on its next
// use. The fonts of the document must have been forgotten before.
void forget_t1_outlines();

// Index of a usable map entry for the TeX name, or -1 (use the pixel font).
int find_T1_font(const char *texname);
// 0 when the font's outline is ready; -1 when the font was switched to its
// pixel version, -2 when to blank characters.
int load_font_now(int entry, font *f);
T1_Encoding *load_vector(const char *file);
// Index of the TeX font's record of metrics.
int add_tfm(const char *texname);
int t1_fallback_to_pk(int entry, font *f);
// The glyph of code in the current font, rendered on first use; none when
// the font has no outline to give (status as from load_font_now).
glyph *load_t1_glyph(uint32_t code, int *status, bool without_color_update);
long set_t1_char(uint32_t code);
[[noreturn]] void read_T1_char(font *f, uint32_t code);

// The size, in big points with the fraction kept, that a font of this scale
// (in DVI units, converted by the DVI file's factor) is rendered at; 0 when
// it has none.
float t1_render_size(double file_dimconv, int scale);

#endif
