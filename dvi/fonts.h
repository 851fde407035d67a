// Fonts: one record per font name and resolution on the program-wide list
// font_list, their glyphs, and the font-number tables that map TeX font
// numbers to them.
#ifndef PEMU_DVI_FONTS_H
#define PEMU_DVI_FONTS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/util.h"
#include "dvi/bitmap.h"
#include "dvi/grey-image.h"

struct font;
struct fg_color_rec;

// Set-char routines: draw the character (when a page is being drawn) and
// return its advance in register units (1/65536 pixel at shrink factor 1).
using set_char_proc = long (*)(uint32_t code);
// Reads (or renders) the raster of one glyph; the font file is positioned at
// the glyph's addr.
using read_char_proc = void (*)(struct font *f, uint32_t code);

struct glyph {
    long addr = 0;    // raster offset in the file; 0 undefined, -1 undefined and reported
    long dvi_adv = 0; // advance in register units
    int16_t x = 0;    // hot spot, from the left column
    int16_t y = 0;    // hot spot, from the top row
    struct bitmap bitmap;
    // Hot spot of the shrunk forms. A PK glyph keeps its flag byte in x2
    // until it is decoded.
    int16_t x2 = 0;
    int16_t y2 = 0;
    const fg_color_rec *grey_fg = nullptr; // the colour grey_image was made for
    struct grey_image grey_image;          // shrunk greyscale form
    struct bitmap bitmap2;                 // shrunk 1-bit form
};

// One character of a virtual font: a DVI program.
struct vf_macro {
    const uint8_t *pos = nullptr; // none: undefined
    const uint8_t *end = nullptr;
    long dvi_adv = 0;
};

struct font_num_node {
    font_num_node *next = nullptr;
    long tex_number = 0;
    struct font *font = nullptr;
};

enum : uint8_t {
    FONT_IN_USE = 1,  // used by the current document
    FONT_LOADED = 2,  // file located (whatever the outcome)
    FONT_VIRTUAL = 4,
};

inline constexpr int NO_MAGSTEP = -29999;
// Above this resolution no pixel font exists: a font definition that asks
// for more is left blank without a file search.
inline constexpr int MAX_FONT_DPI = 20000;
inline constexpr size_t VF_FNUM_TABLE_LEN = 5;
inline constexpr size_t DVI_FNUM_TABLE_LEN = 30;

// What the page text takes for each position of a font: its code point, or
// a replacement text; made once for the way the font is drawn (the
// renderer's instance of a Type 1 font, or pixel_form).
struct font_text_codes {
    static constexpr int pixel_form = -2;
    int made_for = -1;
    std::array<uint32_t, 256> code{};
    std::array<std::string, 256> replacement;
    // What each position adds to the text, for the kind of pass it was
    // made for (text_made_for; -1: not yet).
    int text_made_for = -1;
    std::array<std::string, 256> text;
};

struct font {
    font *next = nullptr;
    std::string name;
    float size = 0;          // dpi
    int magstep = NO_MAGSTEP;
    // The font file: its handle (none while closed), its full path and its
    // last use, registered so that it can be closed when descriptors run
    // out and reopened when a glyph is needed.
    closable_file file;
    uint32_t checksum = 0;
    uint8_t flags = 0;
    uint32_t max_char = 0;   // highest code the glyph or macro table holds
    double dimconv = 0;      // the font's own units to register units
    set_char_proc set_char_p = nullptr;
    read_char_proc read_char_p = nullptr;
    std::vector<glyph> glyphs;
    struct font *vf_fonts[VF_FNUM_TABLE_LEN] = {};
    font_num_node *vf_fonts_more = nullptr;
    struct font *vf_first_font = nullptr;
    std::vector<vf_macro> vf_macros;
    std::vector<std::unique_ptr<uint8_t[]>> vf_storage; // the bytes vf_macros point into
    int fontmap_index = -1;
    int scale = 0;
    // The font's own TFM widths when a stand-in lends it only its glyphs.
    std::vector<long> own_widths;
    // Pixels from the baseline up to the x-height; -1 until the text
    // selection first asks.
    int x_height = -1;
    mutable std::unique_ptr<font_text_codes> text_codes; // made by the page text
};

extern font *font_list;
// The DVI file's font-number table and its overflow list.
extern font *dvi_fnum_table[DVI_FNUM_TABLE_LEN];
extern font_num_node *dvi_fnum_list;
// The current font's highest code (see change_font).
extern uint32_t max_char;
// Stamps the font as used now (its place in the least-recently-used order).
inline void touch_font(font *f) { touch_closable_file(&f->file); }

// Reads a font definition whose opcode (243-246) has just been read from
// file, and defines the font. parent is the virtual font whose file holds
// the definition, or none for the DVI file; table, table_len and list are
// the font-number table the TeX number goes into. Without load_fonts only
// the fixed fields are read and none is returned. Returns none also when a
// font of the DVI file fails to load while a new document is pending, and
// when the definition is cut short by the end of the file (feof(file) then
// tells). A font that cannot be found sets *not_found.
font *define_font(bool load_fonts, FILE *file, unsigned opcode, font *parent, font **table, size_t table_len,
                  font_num_node **list, bool *not_found);

// The fields of a font definition.
struct font_definition {
    uint32_t tex_number = 0;
    uint32_t checksum = 0;
    uint32_t scale = 0;
    uint32_t design = 0;
    std::string name; // area and name joined
};

// Defines a font from a definition already read. For a font of a DVI file
// (no parent), file_dimconv and file_mag are that file's unit factor and
// magnification.
font *define_font_from(const font_definition &def, font *parent, double file_dimconv, uint32_t file_mag,
                       font **table, size_t table_len, font_num_node **list, bool *not_found);

// Before a DVI file's postamble is read: empties the DVI file's font-number
// table and clears the in-use mark of every font.
void forget_document_fonts();
// Frees every font the current document does not use.
void delete_unused_fonts();
void reuse_font(font *f);
void free_font_num_list(font_num_node **list);

// Snaps a resolution to the nearest half magstep of pixelsPerInch; returns
// the number of half magsteps or NO_MAGSTEP.
int magstep_value(float *size);
// The resolution rounded to whole dpi (0 for a size that is no number).
int rounded_dpi(double size);

// Locates and opens the font file and reads its index. Type 1 fonts come
// through font_open's font-map index when t1_allowed.
bool load_font(font *f, bool t1_allowed);
FILE *font_open(const std::string &name, std::string *substitute, double size, int *found_size,
                std::string *file_name, int *fontmap_index);
// A name from a DVI or VF file that may reach the file search and font
// generation: no directories, no options, nothing a shell would act on.
bool plain_font_name(const std::string &name);

// The formats that plug in beside PK and GF: the virtual-font reader
// (returns the highest code read with the omega resource), and Type 1 fonts
// found through the font map. While a hook is none, font_open skips its step.
extern uint32_t (*read_vf_index_p)(font *f, bool hush);
extern int (*find_t1_font_p)(const char *name);
extern bool (*load_t1_font_p)(font *f, const std::string &substitute);

void realloc_font(font *f, uint32_t new_max);
void realloc_virtual_font(font *f, uint32_t new_max);

// Drops the shrunk forms of every loaded font that is not virtual.
void reset_fonts();
void free_shrunk_glyphs(font *f);

#endif
