// Type 1 fonts: loading them on first use and rendering their glyphs.
#include "dvi/t1-fonts.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/globals.h"
#include "base/kpse-glue.h"
#include "base/messages.h"
#include "base/notices.h"
#include "base/resources.h"
#include "dvi/color-change.h"
#include "dvi/colors.h"
#include "dvi/dvi-draw.h"
#include "dvi/dvi-init.h"
#include "dvi/font-map.h"
#include "dvi/geom-scan.h"
#include "dvi/page-index.h"
#include "dvi/page-text.h"
#include "dvi/pemu-cfg.h"
#include "dvi/tfm.h"

namespace {

// One per font file, shared by the map entries that use it.
struct t1font_entry {
    std::string path;
    std::string file_name;
    // The renderer's id for the unmodified font, negative when it refused the file. Entries with
    // their own encoding, slant or extension work on a copy of it.
    int id = -1;
    // Set once the outline and the metrics of a first map entry are in, so that later entries
    // sharing the file skip T1_LoadFont.
    bool loaded = false;
};

// Metrics belong to a TeX name, not to a font file: two TeX fonts drawn from one outline file have
// separate records.
struct tfm_record {
    std::string texname;
    long design = 0;
    long widths[256] = {};
    long fontdimen2 = 0;
};

// The hashes and the font map refer to these tables by index, because growing a vector moves its
// elements.
std::vector<t1font_entry> t1fonts;
std::unordered_map<std::string, int> t1font_hash;
std::vector<tfm_record> tfm_table;
std::unordered_map<std::string, int> tfm_hash;
// Font name and decimal code of the characters already warned about.
std::unordered_set<std::string> warned_chars;
// The renderer would not pad rows to 32 bits: they come padded to 8.
bool rows_padded_to_8 = false;

constexpr size_t TABLE_GROWTH = 1024;

template <typename T> void grow(std::vector<T> &table) {
    if (table.size() == table.capacity())
        table.reserve(table.size() + TABLE_GROWTH);
}

const char *const MISSING_TFM_HELP =
    "A font metrics file is missing and cmr10.tfm is used instead.  Either you don't have the file, or your TeX "
    "system cannot find it.  Try to invoke \"kpsewhich\" with the filename mentioned in the error message and the "
    "\"-debug 2\" option to find out where Pemuk is searching for your files.";

const char *const NO_FONT_HELP =
    "Pemu tries all of the following possibilities in turn, and all of them have failed:\n\n"
    "  (1) If the resource t1lib is set, try a Postscript Type1 version of a font.\n\n"
    "  (2) Otherwise, or if the Type1 version hasn't been found, try to locate, or generate via mktexpk, a TeX "
    "Pixel (PK) version of the font.\n\n"
    "  (3) Use the fallback font defined via the \"altfont\" resource (cmr10 by default), both as Type1 and as PK "
    "version, at various resolutions.\n\n"
    "It seems that your font setup is defective.\n";

// Registers the file without opening it; load_font_now does that. The file name is the key, so the
// path given first is kept, and a failed registration is remembered with its negative id.
int add_t1font(const std::string &file_name, const std::string &path) {
    auto it = t1font_hash.find(file_name);
    if (it != t1font_hash.end())
        return it->second;
    grow(t1fonts);
    t1font_entry e;
    e.path = path;
    e.file_name = file_name;
    e.id = T1_AddFont(path.c_str());
    t1fonts.push_back(std::move(e));
    int index = static_cast<int>(t1fonts.size() - 1);
    t1font_hash.emplace(file_name, index);
    return index;
}

// Whether the TeX name ends with the encoding's name, leaving a base name.
bool ends_with_encoding(const std::string &texname, const std::string &enc_name) {
    return texname.size() > enc_name.size() &&
           texname.compare(texname.size() - enc_name.size(), enc_name.size(), enc_name) == 0;
}

// Makes a map entry for a font that the maps don't list, when its name is a base name followed by
// a known encoding. With an encoding named 8r, ptmr8r leads to a search for the Type 1 file ptmr,
// then for ptmr8a.
int implied_entry(const char *texname) {
    std::string tex = texname;
    for (size_t i = 0; i < encodings.size(); ++i) {
        const encoding_entry &e = encodings[i];
        if (!e.name || !ends_with_encoding(tex, *e.name))
            continue;
        debug_line(DBG_T1, "Encoding match: %s - %s", texname, e.name->c_str());
        std::string base = tex.substr(0, tex.size() - e.name->size());
        std::string path = kpse_find_named(base.c_str(), kpse_kind::type1);
        if (path.empty()) {
            base += "8a";
            path = kpse_find_named(base.c_str(), kpse_kind::type1);
        }
        // The first encoding that matches decides: when its base has no outline, later encodings
        // are not tried.
        if (path.empty())
            return -1;
        return add_fontmap_entry(nullptr, 0, texname, base.c_str(), path.c_str(), static_cast<int>(i), 0, 0);
    }
    return -1;
}

// The outline cannot be used: the message, then the pixel version.
int fall_back(int entry, font *f, const std::string &what) {
    // The report precedes the fallback, whose font search could otherwise replace the T1_errno
    // being reported.
    pemu_error("%s: %s (T1_errno = %d); will try pixel version instead.\n"
               "Please see the T1lib documentation for details about this.\n",
               what.c_str(), T1_StrError(T1_errno), T1_errno);
    return t1_fallback_to_pk(entry, f);
}

// A blank glyph of one pixel, so that the character keeps its advance.
void blank_glyph(glyph &g) {
    // The bitmap must not be empty: load_t1_glyph takes an empty one as not yet rendered and would
    // try, and report, the same character again.
    alloc_bitmap(&g.bitmap, 1, 1);
    g.x = g.y = 0;
}

bool fits_int16(long v) { return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max(); }

// The rendered raster into the glyph record; false when the record cannot
// hold it.
bool store_raster(glyph &g, const GLYPH &r) {
    const METRICSINFO &m = r.metrics;
    // Bearings and heights are signed offsets from the reference point: left -2 and right 10 make
    // 12 columns, ascent 8 and descent -3 make 11 rows.
    long w = std::labs(static_cast<long>(m.rightSideBearing) - m.leftSideBearing);
    long h = std::labs(static_cast<long>(m.ascent) - m.descent);
    // The left bearing is tested with its sign changed, as it is stored: -32768 fits 16 bits but
    // 32768 does not.
    if (!fits_int16(-static_cast<long>(m.leftSideBearing)) || !fits_int16(m.ascent) ||
        !alloc_bitmap(&g.bitmap, static_cast<unsigned long>(w), static_cast<unsigned long>(h)))
        return false;
    // A row of 13 pixels takes 2 bytes when padded to 8 bits but 4 when padded to 32. Only the
    // latter has the layout of the glyph bitmap and can be copied whole.
    size_t src_row = rows_padded_to_8 ? (static_cast<size_t>(w) + 7) / 8 : static_cast<size_t>(g.bitmap.bytes_wide);
    for (long y = 0; y < h; ++y) {
        const uint8_t *src = r.bits + static_cast<size_t>(y) * src_row;
        uint32_t *dst = g.bitmap.row(static_cast<int>(y));
        if (!rows_padded_to_8) {
            std::memcpy(dst, src, src_row);
            continue;
        }
        // Byte i goes to bits 8 * (i % 4) of unit i / 4, so byte 5 fills bits 8 to 15 of unit 1.
        // Shifting instead of copying gives the right pixels on a machine of either byte order.
        for (size_t i = 0; i < src_row; ++i)
            dst[i / 4] |= static_cast<uint32_t>(src[i]) << (8 * (i % 4));
    }
    // The bearing runs from the reference point to the raster, while x runs from the raster's left
    // edge to the reference point, hence the sign. A bearing of 3 gives x = -3, a point left of
    // the bitmap.
    g.x = static_cast<int16_t>(-m.leftSideBearing);
    g.y = static_cast<int16_t>(m.ascent);
    return true;
}

void report_render_failure(uint32_t code) {
    // Control codes and codes beyond ASCII would garble the message, so they show as a question
    // mark beside the hexadecimal code.
    int shown = code >= 32 && code < 127 ? static_cast<int>(code) : '?';
    status_notice(0, "Error rendering character 0x%x `%c' - replacing by whitespace", code, shown);
    pemu_error("T1lib failed for character 0x%x `%c': %s. Replacing by whitespace.", code, shown,
               T1_StrError(T1_errno));
}

// Only prepares the font record; the outline is opened by load_t1_glyph at the first character.
// The 256 empty glyphs make every code up to 255 a valid index.
bool load_t1_font(font *f, const std::string &substitute) {
    f->max_char = max_char = 255;
    f->set_char_p = set_t1_char;
    f->read_char_p = read_T1_char;
    f->glyphs.assign(256, glyph{});
    if (!substitute.empty()) {
        status_notice(10, "Error: Can't find font %s; using %s instead. Expect ugly output.", f->name.c_str(),
                         substitute.c_str());
        f->name = substitute;
    }
    return true;
}

// The result is also -1 for a font whose outline has not been loaded yet, so callers must be ready
// for it.
int t1lib_id_of(const font *f) {
    if (f->fontmap_index < 0 || static_cast<size_t>(f->fontmap_index) >= fontmaps.size())
        return -1;
    return fontmaps[static_cast<size_t>(f->fontmap_index)].t1lib_id;
}

} // namespace

float t1_render_size(double file_dimconv, int scale) {
    // The font's size in 1/65536 pixel, then in big points at the rendering
    // resolution.
    double em = std::trunc(file_dimconv * scale);
    // Converting a NaN or an out-of-range value to an integer is undefined, so these are turned
    // away before the cast. The 0 returned makes render_t1_glyph draw a blank without calling the
    // renderer.
    if (!std::isfinite(em) || em <= 0 || em >= static_cast<double>(std::numeric_limits<int64_t>::max()))
        return 0;
    // For example, 5461333 units are about 83.33 pixels, which at 600 dpi is a size of 10 big
    // points.
    int64_t units = static_cast<int64_t>(em);
    return static_cast<float>(static_cast<double>(units) / 65536.0 * 72.0 / T1_DPI);
}

namespace {

void start_renderer(bool announce_log) {
    // The padding must be chosen before T1_InitLib, since the renderer refuses to change it once
    // it is running.
    if (T1_SetBitmapPad(32) != 0) {
        T1_SetBitmapPad(8);
        rows_padded_to_8 = true;
    }
    int flags = IGNORE_FONTDATABASE | IGNORE_CONFIGFILE | T1_NO_AFM;
    if (debugging(DBG_T1)) {
        if (announce_log) {
            std::printf("%s: Info: Additional t1lib messages may be found in \"t1lib.log\".\n",
                        globals.program_name.c_str());
            std::fflush(stdout);
        }
        flags |= LOGFILE;
    }
    if (T1_InitLib(flags) == nullptr)
        pemu_fatal("Initialization of t1lib failed!");
    T1_SetLogLevel(T1LOG_DEBUG);
    T1_SetDeviceResolutions(T1_DPI, T1_DPI);
}

} // namespace

// Repeated calls do nothing. The rest of the program reaches the Type 1 code through the pointers
// set here, which stay in place when forget_t1_outlines restarts the renderer.
void init_t1() {
    static bool started = false;
    if (started)
        return;
    started = true;
    start_renderer(true);
    find_t1_font_p = find_T1_font;
    load_t1_font_p = load_t1_font;
    geom_hooks.t1_set_char = set_t1_char;
    geom_hooks.load_t1_glyph = load_t1_glyph;
    text_t1.t1lib_id = t1lib_id_of;
    text_t1.char_name = T1_GetCharName;
    read_config_file(nullptr);
}

void forget_t1_outlines() {
    // Closing the library makes every font id invalid. The tables and map entries that hold ids or
    // indices must therefore all go before anything is loaded again.
    T1_CloseLib();
    t1fonts.clear();
    t1font_hash.clear();
    tfm_table.clear();
    tfm_hash.clear();
    warned_chars.clear();
    // A font that fell back to its pixel version left its entry for good.
    clear_font_maps();
    // Closing also put padding, log level and resolution back to their defaults, so the whole
    // start sequence runs again, without repeating the hint about the log file.
    start_renderer(false);
    read_config_file(nullptr);
}

int find_T1_font(const char *texname) {
    int index = find_texfont(texname);
    if (index < 0)
        return implied_entry(texname);
    fontmap_entry &e = fontmaps[static_cast<size_t>(index)];
    // The outline failed before: the pixel version serves.
    if (e.force_pk)
        return -1;
    if (!e.path) {
        // A path that is found is kept in the entry and not searched for again. A missing file is
        // looked for on each call, but the warning comes only once.
        std::string path = kpse_find_named(e.file_name.c_str(), kpse_kind::type1);
        if (path.empty()) {
            if (!e.warned) {
                pemu_warning("Font map calls for %s, but it was not found (will try PK version instead).",
                             e.file_name.c_str());
                e.warned = true;
            }
            return -1;
        }
        e.path = path;
    }
    return index;
}

// Encoding files may be installed under different search paths, so three kinds are tried in turn.
// The result is null when no file is found or it holds no vector; the renderer keeps ownership of
// the vector.
T1_Encoding *load_vector(const char *file) {
    std::string path = kpse_find_named(file, kpse_kind::encoding);
    if (path.empty())
        path = kpse_find_named(file, kpse_kind::other_text);
    if (path.empty())
        path = kpse_find_named(file, kpse_kind::ps_header);
    if (path.empty())
        return nullptr;
    return T1_LoadEncoding(path.c_str());
}

int add_tfm(const char *texname) {
    auto it = tfm_hash.find(texname);
    if (it != tfm_hash.end())
        return it->second;
    tfm_record r;
    r.texname = texname;
    if (!tfmload(texname, &r.design, r.widths, &r.fontdimen2))
        pemu_fatal("Cannot find font metrics file %s.tfm, and fallback metrics cmr10.tfm is missing as well - "
                   "exiting.\n",
                   texname);
    // Moving the flag from 1 to 2 marks the substitution as announced, so that further fonts do
    // not each raise a window.
    if (tfm_fallback_flag == 1) {
        popup_notice(nullptr, MSG_ERROR, MISSING_TFM_HELP,
                     "Could not find font metrics file %s.tfm; using cmr10.tfm instead. Expect ugly output.",
                     texname);
        tfm_fallback_flag = 2;
    }
    grow(tfm_table);
    tfm_table.push_back(std::move(r));
    int index = static_cast<int>(tfm_table.size() - 1);
    // The key comes from the argument, because the record and its name have been moved into the
    // table.
    tfm_hash.emplace(texname, index);
    return index;
}

int t1_fallback_to_pk(int entry, font *f) {
    // Set first: the font search must now pass over the outline.
    fontmaps[static_cast<size_t>(entry)].force_pk = true;
    // currinf has its own copy of set_char_p. When f is the current font both must change, or the
    // next characters would still go to the Type 1 routine.
    bool is_current = currinf.font == f;
    bool loaded = load_font(f, false);
    // The search may have added entries: take this one anew.
    fontmap_entry &e = fontmaps[static_cast<size_t>(entry)];
    if (loaded) {
        // The entry stops naming an outline, while force_pk stays set and keeps find_T1_font from
        // offering it again.
        e.file_name.clear();
        e.path.reset();
        f->set_char_p = set_char;
        if (is_current)
            currinf.set_char_p = set_char;
        return -1;
    }
    popup_notice(nullptr, MSG_ERROR, NO_FONT_HELP,
                 "Error loading font %s: Neither a Type1 version nor a pixel version could be found. The "
                 "character(s) will be left blank.",
                 e.texname.c_str());
    // With no pixel version either, the font draws blanks from now on. The -2 lets set_t1_char do
    // the same for the character in hand.
    f->set_char_p = set_empty_char;
    if (is_current)
        currinf.set_char_p = set_empty_char;
    return -2;
}

int load_font_now(int entry, font *f) {
    fontmap_entry &e = fontmaps[static_cast<size_t>(entry)];
    // These references point into growing tables. Nothing may add a font file or map entry while
    // they are in use, which is why each failure builds its message before falling back.
    t1font_entry &file = t1fonts[static_cast<size_t>(add_t1font(e.file_name, e.path.value_or("")))];
    e.t1lib_id = file.id;
    // Cleared so that the message below adds a system error only if one arose during this load.
    errno = 0;
    if (!file.loaded) {
        if (file.id < 0 || T1_LoadFont(file.id) == -1) {
            std::string detail = std::string(" from ") + file.path + ": " + T1_StrError(T1_errno) + " " +
                                 (errno != 0 ? std::strerror(errno) : "");
            pemu_error("Could not load Type1 font %s%s (T1_errno = %d); will try pixel version instead.\n"
                       "Please see the T1lib documentation for details about this.\n",
                       e.texname.c_str(), detail.c_str(), T1_errno);
            // An id of -1 means not loaded to load_t1_glyph, so no failure may leave a usable id
            // in the entry.
            e.t1lib_id = -1;
            return t1_fallback_to_pk(entry, f);
        }
    }
    e.tfm_index = add_tfm(e.texname.c_str());
    file.loaded = true;
    // A font used as it is shares the file's own id and needs no copy.
    if (e.enc < 0 && e.extend == 0 && e.slant == 0)
        return 0;
    // Encoding, extension and slant change the font instance they are applied to. Working on a
    // copy leaves other map entries of the same file unaffected.
    e.t1lib_id = T1_CopyFont(file.id);
    if (e.enc >= 0) {
        encoding_entry &enc = encodings[static_cast<size_t>(e.enc)];
        // The vector is kept in the encoding's entry, so fonts with the same encoding read its
        // file once.
        if (enc.vector == nullptr)
            enc.vector = load_vector(enc.file.c_str());
        if (enc.vector == nullptr) {
            e.t1lib_id = -1;
            return fall_back(entry, f,
                             "Could not load load encoding file " + enc.file + " for vector " +
                                 enc.name.value_or("") + " (font " + e.texname + ")");
        }
        if (T1_ReencodeFont(e.t1lib_id, enc.vector) != 0) {
            e.t1lib_id = -1;
            return fall_back(entry, f, "Re-encoding of " + e.texname + " failed");
        }
    }
    // The map holds extension in thousandths and slant in ten-thousandths: 850 becomes 0.85 and
    // 1670 becomes 0.167. Zero means not given and leaves the renderer's default.
    if (e.extend != 0)
        T1_ExtendFont(e.t1lib_id, e.extend / 1000.0);
    if (e.slant != 0)
        T1_SlantFont(e.t1lib_id, e.slant / 10000.0);
    return 0;
}

namespace {

// The glyph of code drawn by the renderer, at the font's size; blank when
// it cannot be. Out of the way of the glyphs drawn already.
[[gnu::noinline]] glyph *render_t1_glyph(font *f, uint32_t code, const fontmap_entry &e) {
    glyph &g = f->glyphs[code];
    g.addr = 1;
    const tfm_record &tfm = tfm_table[static_cast<size_t>(e.tfm_index)];
    // The advance comes from the TFM width and not from the outline, so that spacing follows
    // TeX's. It is set before rendering and therefore holds for blank glyphs too.
    g.dvi_adv = static_cast<long>(f->dimconv * tfm.widths[code]);
    float size = t1_render_size(dimconv, f->scale);
    // The renderer returns the same record and raster buffer for each character, so store_raster
    // must copy the pixels before the next call.
    GLYPH *r = size > 0 ? T1_SetChar(e.t1lib_id, static_cast<unsigned char>(code), size, nullptr) : nullptr;
    if (r == nullptr) {
        report_render_failure(code);
        blank_glyph(g);
    } else if (r->bits == nullptr) {
        // A result without bits is no failure: the code has no glyph or an empty one. Code 32
        // passes silently, and other codes are reported once for each font name.
        std::string key = f->name + std::to_string(code);
        if (code != 32 && warned_chars.insert(key).second && !resource.hush_chars)
            pemu_warning("Character %d is mapped to .notdef in font %s (page %d), replacing by whitespace.",
                         static_cast<int>(code), f->name.c_str(), current_page + 1);
        blank_glyph(g);
    } else if (!store_raster(g, *r)) {
        report_render_failure(code);
        blank_glyph(g);
    }
    g.grey_fg = fg_current;
    return &g;
}

} // namespace

glyph *load_t1_glyph(uint32_t code, int *status, bool without_color_update) {
    font *f = currinf.font;
    *status = 0;
    if (!without_color_update && fg_current != nullptr && fg_current != fg_active)
        do_color_change();
    // The index is kept rather than a reference, since loading or falling back can add map entries
    // and move the table.
    int entry = f->fontmap_index;
    pemu_assert(entry >= 0 && static_cast<size_t>(entry) < fontmaps.size(), "Type 1 font without a map entry");
    if (fontmaps[static_cast<size_t>(entry)].force_pk) {
        // Another size of this font lost its outline: this one goes over to
        // its pixel version too.
        *status = t1_fallback_to_pk(entry, f);
        return nullptr;
    }
    // The font's first character loads its outline. After a success the entry has an id, and later
    // characters skip this step.
    if (fontmaps[static_cast<size_t>(entry)].t1lib_id == -1) {
        int r = load_font_now(entry, f);
        if (r < 0) {
            *status = r;
            return nullptr;
        }
    }
    // Codes above 255 are none of a Type 1 font's.
    if (code > 255)
        return nullptr;
    glyph &g = f->glyphs[code];
    // A glyph rendered before, or blanked after a failure, is returned as it stands.
    if (!g.bitmap.bits.empty())
        return &g;
    return render_t1_glyph(f, code, fontmaps[static_cast<size_t>(entry)]);
}

long set_t1_char(uint32_t code) {
    int status = 0;
    // Called for its effects: it fills the glyph record that set_char then draws, or switches the
    // font to another routine. Larger codes have no record and go straight on.
    if (code <= 255)
        load_t1_glyph(code, &status, false);
    // Status -1 needs no case of its own, because the font then has a pixel version and set_char
    // draws that.
    if (status == -2)
        return set_empty_char(code);
    return set_char(code);
}

// Type 1 glyphs are rendered by load_t1_glyph and never read from a pixel file, so a call through
// read_char_p is a program error and does not return.
void read_T1_char(font *, uint32_t code) {
    located_format here("");
    pemu_internal_error("%s:%d: asked to load %c", here.file, here.line, static_cast<int>(code));
}
