// The calls pemu makes into kpathsea. Its headers redefine stdio names
// (fopen, fclose), so they are included in kpse-glue.cpp alone.
#ifndef PEMU_BASE_KPSE_GLUE_H
#define PEMU_BASE_KPSE_GLUE_H

#include <string>

const char *kpse_version();
void kpse_start(const char *argv0, int dpi, const char *mfmode, const char *alt_font);
// The path the program was started under; empty before kpse_start.
std::string kpse_program_path();
// Puts the folders that pemu.cfg ships in on the path of "other text
// files". Called before the first search of that path, which reads
// texmf.cnf anyway; later calls do nothing.
void kpse_add_config_folders();
void kpse_set_debug_mask(unsigned mask);
unsigned kpse_get_debug_mask();
// Font generation on demand: TFM files always, glyph files when asked.
void kpse_enable_generation(bool glyphs);
std::string kpse_expand(const char *text);

// Font files. Each returns the full path, or an empty string.
std::string kpse_find_vf_file(const char *name, bool omega);
// A TFM file, which kpathsea may generate.
std::string kpse_find_tfm_file(const char *name);
// A PK or GF file of the font near dpi; fills the resolution found and the
// name kpathsea found it under (which differs when it fell back).
std::string kpse_find_pixel_font(const char *name, int dpi, int *found_dpi, std::string *found_name);
// Whether a file of found_dpi serves a request for requested_dpi.
bool kpse_bitmap_size_ok(int found_dpi, int requested_dpi);

// Files of the Type 1 machinery, searched on disk too.
enum class kpse_kind { other_text, font_map, type1, encoding, ps_header };
std::string kpse_find_named(const char *name, kpse_kind kind);

#endif
