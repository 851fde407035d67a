// Locating font files, recognising their format and reading their index.
#include <cstring>

#include "base/kpse-glue.h"
#include "base/messages.h"
#include "base/notices.h"
#include "base/resources.h"
#include "dvi/draw-target.h"
#include "dvi/dvi-draw.h"
#include "dvi/font-files.h"
#include "dvi/font-readers.h"
#include "dvi/fonts.h"
#include "dvi/tfm.h"

// Turns a font name and a resolution into an open file with its index read. load_font asks
// font_open for the file and gets one of three answers: an open handle, no handle but a font-map
// index of 0 or more for a Type 1 font, or neither, which means failure. With a handle, the first
// two bytes pick the PK, GF or virtual-font reader, and the table is then cut down to its highest
// defined code. A null search hook leaves its format out of the search.
uint32_t (*read_vf_index_p)(font *f, bool hush) = read_VF_index;
int (*find_t1_font_p)(const char *name) = nullptr;
bool (*load_t1_font_p)(font *f, const std::string &substitute) = nullptr;

namespace {

// A file's first two bytes read big-endian: the preamble opcode 247 (0xF7), then the
// identification byte of the format, 89, 131 or 202.
enum : unsigned { PK_MAGIC = 0xF759, GF_MAGIC = 0xF783, VF_MAGIC = 0xF7CA };

// A code beyond the table counts as empty, so the trimming loop in load_font may start above the
// table's end.
bool empty_entry(const font *f, uint32_t code) {
    if (f->flags & FONT_VIRTUAL)
        return code >= f->vf_macros.size() || f->vf_macros[code].pos == nullptr;
    return code >= f->glyphs.size() || f->glyphs[code].addr == 0;
}

// A stand-in lends its glyphs, not its widths: the lines keep their length
// when the font's own metrics exist.
void keep_own_widths(font *f) {
    long design = 0, widths[256], space = 0;
    if (tfmload(f->name.c_str(), &design, widths, &space) && tfm_fallback_flag == 0)
        f->own_widths.assign(widths, widths + 256);
}

FILE *open_found(const std::string &path, std::string *file_name) {
    *file_name = path;
    return fopen_regular_file(path.c_str(), "rb");
}

} // namespace

bool plain_font_name(const std::string &name) {
    if (name.empty() || name[0] == '-' || name.find("..") != std::string::npos)
        return false;
    // The bytes are taken as unsigned: as a negative char, a byte such as 0xE9 would compare below
    // 0x20 and be refused.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '/')
            return false;
        // strchr would also match a zero byte, at the end of the list, but the control-character
        // test has already refused that one.
        if (std::strchr(" \t!\"#$&'()*;<>?[\\]^`{|}~%", c) != nullptr)
            return false;
    }
    return true;
}

FILE *font_open(const std::string &name, std::string *substitute, double size, int *found_size,
                std::string *file_name, int *fontmap_index) {
    substitute->clear();
    file_name->clear();
    *fontmap_index = -1;
    // A resolution no pixel font has, and a name that is no plain font
    // name, never reach the file search or font generation: such a font
    // cannot be found.
    if (!(size > 0 && size <= MAX_FONT_DPI) || !plain_font_name(name)) {
        *found_size = 0;
        // The range test is negated as a whole so that a size that is not a number, which fails
        // both comparisons, ends here too.
        return nullptr;
    }
    // The search uses the rounded resolution while found_size starts out truncated: 657.7 gives
    // 658 and 657. A pixel font search then overwrites found_size; a virtual font leaves it.
    int dpi = rounded_dpi(size);
    *found_size = static_cast<int>(size);
    if (read_vf_index_p != nullptr) {
        std::string path = kpse_find_vf_file(name.c_str(), resource.omega);
        if (!path.empty())
            return open_found(path, file_name);
    }
    if (resource.t1lib && find_t1_font_p != nullptr) {
        *fontmap_index = find_t1_font_p(name.c_str());
        // A null return with an index of 0 or more is a success: load_font looks at the index
        // before it looks at the handle.
        if (*fontmap_index >= 0) {
            if (debugging(DBG_T1))
                std::fprintf(stderr, "found T1 font %s\n", name.c_str());
            return nullptr;
        }
        if (debugging(DBG_T1))
            std::fprintf(stderr, "T1 version of font %s not found, trying pixel version next, then fallback\n",
                         name.c_str());
    }
    std::string found_name;
    std::string path = kpse_find_pixel_font(name.c_str(), dpi, found_size, &found_name);
    if (!path.empty()) {
        // The search may settle on another font, so the name it found goes out in substitute, and
        // load_font compares it with the one asked for.
        if (debugging(DBG_T1))
            std::fprintf(stderr, "Found pixel version: %s at %d dpi\n", path.c_str(), *found_size);
        *substitute = found_name;
        return open_found(path, file_name);
    }
    if (resource.alt_font == nullptr || *resource.alt_font == '\0')
        return nullptr;
    if (debugging(DBG_T1))
        std::fprintf(stderr, "Trying fallback\n");
    // The fallback font goes through the same two steps as the font itself, Type 1 first and then
    // pixels at the same dpi, but is not looked for as a virtual font.
    if (resource.t1lib && find_t1_font_p != nullptr) {
        *fontmap_index = find_t1_font_p(resource.alt_font);
        if (*fontmap_index >= 0) {
            if (debugging(DBG_T1))
                std::fprintf(stderr, "found fallback font for %s: %s\n", name.c_str(), resource.alt_font);
            *substitute = resource.alt_font;
            return nullptr;
        }
        if (debugging(DBG_T1))
            std::fprintf(stderr, "Type1 version of fallback font %s not found, trying pixel version\n",
                         resource.alt_font);
    }
    path = kpse_find_pixel_font(resource.alt_font, dpi, found_size, &found_name);
    if (path.empty()) {
        if (debugging(DBG_T1))
            std::fprintf(stderr, "Failure for PK version of fallback\n");
        return nullptr;
    }
    if (debugging(DBG_T1))
        std::fprintf(stderr, "Success for PK version of fallback\n");
    *substitute = resource.alt_font;
    return open_found(path, file_name);
}

bool load_font(font *f, bool t1_allowed) {
    if (!f->glyphs.empty())
        release_page_rasters(); // a reload drops the glyphs read before
    std::string substitute, file_name;
    int found_size = 0, fontmap_index = -1;
    FILE *fp = font_open(f->name, &substitute, f->size, &found_size, &file_name, &fontmap_index);
    int dpi = rounded_dpi(f->size);
    f->fontmap_index = fontmap_index;
    if (fontmap_index >= 0 && t1_allowed && load_t1_font_p != nullptr) {
        f->flags |= FONT_LOADED;
        touch_font(f);
        return load_t1_font_p(f, substitute);
    }
    if (fp == nullptr) {
        // With a new document pending the failure is silent, and the font stays without
        // FONT_LOADED, so that it does not count as already tried.
        if (globals.ev.flags & EV_NEWDOC)
            return false;
        f->flags |= FONT_LOADED;
        pemu_error("Can't find font %s.%dpk", f->name.c_str(), dpi);
        return false;
    }
    f->flags |= FONT_LOADED;
    attach_font_file(f, fp, file_name);
    bool hush = resource.hush_chk;
    if (!substitute.empty() && substitute != f->name) {
        status_notice(10, "Can't find pixel font %s; using %s instead at %d dpi.", f->name.c_str(),
                      substitute.c_str(), dpi);
        // This must come before the name changes, because the metrics are looked up under f->name.
        keep_own_widths(f);
        f->name = substitute;
        hush = true;
    } else if (!kpse_bitmap_size_ok(found_size, dpi)) {
        status_notice(10, "Can't find pixel font %s at %d dpi; using %d dpi instead.", f->name.c_str(), dpi,
                      found_size);
    }
    float defined_size = f->size;
    f->size = static_cast<float>(found_size);
    touch_font(f);
    f->max_char = max_char = 255;
    f->set_char_p = set_char;

    int c1 = std::getc(fp), c2 = std::getc(fp);
    // A file shorter than two bytes gives 0, which matches no format and ends in the fatal error
    // below. The readers start after these two bytes.
    unsigned magic = c1 == EOF || c2 == EOF ? 0 : (static_cast<unsigned>(c1) << 8) | static_cast<unsigned>(c2);
    bool trim = true;
    if (magic == PK_MAGIC) {
        read_pk_index(f, hush);
    } else if (magic == GF_MAGIC) {
        read_gf_index(f, hush);
    } else if (magic == VF_MAGIC && read_vf_index_p != nullptr) {
        // A virtual font has no resolution of its own: it keeps the one it
        // was defined at, so that the next document's definition finds it.
        f->size = defined_size;
        uint32_t highest = read_vf_index_p(f, hush);
        // With omega a virtual font may have codes above 255, so the limit comes from the reader
        // and the table keeps its full length.
        if (resource.omega) {
            max_char = highest;
            trim = false;
        }
    } else {
        pemu_fatal("Cannot recognize format for font file %s", file_name.c_str());
    }
    if (trim) {
        // If the highest defined code is 127, the loop runs from 255 down to 127 and the table is
        // cut to codes 0 to 127. A font with no defined code stops at 0 and keeps one entry; with
        // code 255 defined there is nothing to cut.
        uint32_t code = max_char;
        while (code > 0 && empty_entry(f, code))
            --code;
        if (code <= 254) {
            if (f->flags & FONT_VIRTUAL)
                realloc_virtual_font(f, code);
            else
                realloc_font(f, code);
        }
    }
    return true;
}
