// The calls pemu makes into kpathsea. Its headers redefine stdio names
// (fopen, fclose), so they are included in kpse-glue.cpp alone.
#ifndef PEMU_FRAME_KPSE_GLUE_H
#define PEMU_FRAME_KPSE_GLUE_H

#include <string>

const char *kpse_version();
void kpse_start(const char *argv0, int dpi, const char *mfmode, const char *alt_font);
void kpse_set_debug_mask(unsigned mask);
unsigned kpse_get_debug_mask();
// Font generation on demand: TFM files always, glyph files when asked.
void kpse_enable_generation(bool glyphs);
std::string kpse_expand(const char *text);

#endif
