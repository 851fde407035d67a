// The fonts that the font maps name, with the encodings they use: one entry
// per TeX font name, kept for the whole run.
#ifndef PEMU_DVI_FONT_MAP_H
#define PEMU_DVI_FONT_MAP_H

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "dvi/t1-layer.h"

struct fontmap_entry {
    std::string texname;
    int enc = -1;    // index into encodings, -1 for none
    int extend = 0;  // horizontal extension times 1000; 0 for none
    int slant = 0;   // slant times 10000; 0 for none
    std::string file_name;           // the font file (the TeX name when the map names none)
    int t1lib_id = -1;               // the instance fonts are rendered from; -1 until loaded
    std::optional<std::string> path; // the font file once found
    int tfm_index = -1;
    bool warned = false;   // the "not found" warning has been given
    bool force_pk = false; // the Type 1 version failed: use the pixel version
};

struct encoding_entry {
    std::optional<std::string> name; // from an "enc" line of pemu.cfg
    std::string file;
    T1_Encoding *vector = nullptr;   // loaded on first use
};

extern std::vector<fontmap_entry> fontmaps;
extern std::vector<encoding_entry> encodings;

// The number of map entries.
inline size_t g_maplidx() { return fontmaps.size(); }
// Index of the entry for the TeX name, or -1.
int find_texfont(const char *texname);
// Index of the encoding of that name (or, without a name, of that file),
// added when new; -1 when file is none.
int add_encoding(const char *name, const char *file);
// An entry from a map file (map_path given) overrides an earlier one for the
// same TeX name; an implied one (no map path) leaves an existing one alone.
int add_fontmap_entry(const char *map_path, int line, const char *texname, const char *font_file,
                      const char *path, int enc, int extend, int slant);
// One map line's fonts, encoding and PostScript text.
void add_T1_mapentry(int line, const char *map_path, const char *texname, const char *enc_file,
                     const char *font_file, const char *ps_text);

// Finds the map file and reads it; false when it could not be found or read.
bool read_map_file(const char *name);
// Reads map lines from an open file.
void read_map_lines(FILE *fp, const char *map_path);

// Forgets every entry and encoding (tests).
void clear_font_maps();

#endif
