// Defining fonts from font definitions, reusing them across documents, and
// freeing the ones a document no longer uses.
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "base/globals.h"
#include "base/messages.h"
#include "base/resources.h"
#include "dvi/draw-target.h"
#include "dvi/dvi-draw.h"
#include "dvi/dvi-file-state.h"
#include "dvi/dvi-init.h"
#include "dvi/font-files.h"
#include "dvi/fonts.h"

font *font_list = nullptr;
font *dvi_fnum_table[DVI_FNUM_TABLE_LEN] = {};
font_num_node *dvi_fnum_list = nullptr;
uint32_t max_char = 0;

namespace {

bool read_be(FILE *fp, int n, uint32_t *out) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        int c = std::getc(fp);
        if (c == EOF)
            return false;
        v = (v << 8) | static_cast<uint32_t>(c);
    }
    *out = v;
    return true;
}

bool usable_size(double size) { return std::isfinite(size) && size > 0; }

void enter_font_number(long tex_number, font *f, font **table, size_t table_len, font_num_node **list) {
    if (tex_number >= 0 && static_cast<size_t>(tex_number) < table_len) {
        table[tex_number] = f;
        return;
    }
    font_num_node *node = new font_num_node;
    node->tex_number = tex_number;
    node->font = f;
    node->next = *list;
    *list = node;
}

// A record's advances are its TFM widths times its own dimconv, so it can
// serve only definitions that convert them alike: another scale at the same
// resolution, or a stand-in for a font of another size that took this name,
// gets a record of its own; so does a font whose stand-in record carries the
// missing font's own widths.
font *find_loaded(const std::string &name, float size, double conv, int scale) {
    if (!usable_size(size))
        return nullptr;
    int dpi = rounded_dpi(size);
    for (font *f = font_list; f != nullptr; f = f->next)
        if (f->name == name && usable_size(f->size) && rounded_dpi(f->size) == dpi && f->dimconv == conv &&
            f->scale == scale && f->own_widths.empty())
            return f;
    return nullptr;
}

void free_font(font *f) {
    release_page_rasters();
    release_font_file(f);
    free_font_num_list(&f->vf_fonts_more);
    delete f;
}

struct font_freer {
    void operator()(font *f) const { free_font(f); }
};

} // namespace

int rounded_dpi(double size) {
    if (!std::isfinite(size) || size < 0 || size >= std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(size + 0.5);
}

int magstep_value(float *size) {
    float wanted = *size;
    int ppi = resource.pixels_per_inch;
    // A size of 0, or one that is no number, would never be passed by the
    // search below.
    if (!usable_size(wanted) || ppi <= 0)
        return NO_MAGSTEP;
    float tolerance = 0.002f * wanted;
    bool down = wanted < ppi;
    double factor = down ? 0.9128709292 : 1.095445115;
    int step = down ? -1 : 1;
    double t = ppi;
    for (int count = 0;; count += step) {
        if (t - wanted < tolerance && wanted - t < tolerance) {
            *size = static_cast<float>(t);
            return count;
        }
        if (down ? t < wanted : t > wanted)
            return NO_MAGSTEP;
        t *= factor;
    }
}

void free_font_num_list(font_num_node **list) {
    while (*list != nullptr) {
        font_num_node *next = (*list)->next;
        delete *list;
        *list = next;
    }
}

void forget_document_fonts() {
    for (font *&f : dvi_fnum_table)
        f = nullptr;
    free_font_num_list(&dvi_fnum_list);
    for (font *f = font_list; f != nullptr; f = f->next)
        f->flags &= static_cast<uint8_t>(~FONT_IN_USE);
}

void reuse_font(font *f) {
    if (f->flags & FONT_IN_USE)
        return;
    f->flags |= FONT_IN_USE;
    if (resource.list_fonts)
        std::printf("pemu: (reusing) %s at %d dpi\n", f->name.c_str(), rounded_dpi(f->size));
    if (f->flags & FONT_VIRTUAL) {
        for (font *sub : f->vf_fonts)
            if (sub != nullptr)
                reuse_font(sub);
        for (font_num_node *n = f->vf_fonts_more; n != nullptr; n = n->next)
            reuse_font(n->font);
    }
}

font *define_font(bool load_fonts, FILE *file, unsigned opcode, font *parent, font **table, size_t table_len,
                  font_num_node **list, bool *not_found) {
    font_definition def;
    uint32_t area_len = 0, name_len = 0;
    if (opcode < 243 || opcode > 246 || !read_be(file, static_cast<int>(opcode - 242), &def.tex_number) ||
        !read_be(file, 4, &def.checksum) || !read_be(file, 4, &def.scale) || !read_be(file, 4, &def.design) ||
        !read_be(file, 1, &area_len) || !read_be(file, 1, &name_len))
        return nullptr;
    if (!load_fonts)
        return nullptr;
    def.name.assign(area_len + name_len, '\0');
    if (!def.name.empty() && std::fread(def.name.data(), 1, def.name.size(), file) != def.name.size())
        return nullptr;
    return define_font_from(def, parent, dimconv, dvi_mag, table, table_len, list, not_found);
}

font *define_font_from(const font_definition &def, font *parent, double file_dimconv, uint32_t file_mag,
                       font **table, size_t table_len, font_num_node **list, bool *not_found) {
    const std::string &name = def.name;
    uint32_t scale = def.scale, design = def.design;
    if (debugging(DBG_PK))
        std::printf("pemu: Define font \"%s\" scale=%d design=%d number=%d\n", name.c_str(),
                    static_cast<int>(scale), static_cast<int>(design), static_cast<int>(def.tex_number));

    // The resolution stays a double until it is known to fit a float.
    double wanted;
    double base_conv;
    int stored_scale;
    if (parent == nullptr) {
        wanted = 0.001 * scale / design * file_mag * resource.pixels_per_inch;
        base_conv = file_dimconv;
        stored_scale = static_cast<int>(scale);
    } else {
        wanted = 1156.32 * parent->dimconv * scale / design;
        double s = std::trunc(static_cast<double>(scale) * parent->scale / 1048576.0);
        stored_scale = std::fabs(s) < std::numeric_limits<int>::max() ? static_cast<int>(s) : 0;
        base_conv = parent->dimconv;
    }
    double conv = base_conv * scale / 1048576.0;
    bool too_fine = usable_size(wanted) && wanted > MAX_FONT_DPI;
    float size = usable_size(wanted) && !too_fine ? static_cast<float>(wanted) : 0.0f;
    int magstep = magstep_value(&size);

    font *f = find_loaded(name, size, conv, stored_scale);
    if (f != nullptr) {
        reuse_font(f);
    } else {
        // Freed unless it reaches the font list (a fatal error in its file
        // may be caught, as the fuzz targets do).
        std::unique_ptr<font, font_freer> made(new font);
        f = made.get();
        if (resource.list_fonts)
            std::printf("pemu: %s at %d dpi\n", name.c_str(), rounded_dpi(size));
        f->name = name;
        f->size = size;
        f->magstep = magstep;
        f->checksum = def.checksum;
        f->flags = FONT_IN_USE;
        f->set_char_p = load_n_set_char;
        f->scale = stored_scale;
        f->dimconv = conv;
        if (too_fine) {
            // No pixel font has it, and the file search would try every
            // resolution near it in every directory, for minutes.
            pemu_error("Font %s would need %.0f dpi, more than any pixel font has (at most %d); its characters "
                       "will be left blank.",
                       name.c_str(), wanted, MAX_FONT_DPI);
            f->flags |= FONT_LOADED;
            f->set_char_p = set_empty_char;
        } else if (!usable_size(size)) {
            // No resolution to look a file up with: the font stays blank.
            pemu_error("Font %s has no usable size (scale %lu, design size %lu); its characters will be left blank.",
                       name.c_str(), static_cast<unsigned long>(scale), static_cast<unsigned long>(design));
            f->flags |= FONT_LOADED;
            f->set_char_p = set_empty_char;
        } else if (parent == nullptr && !load_font(f, resource.t1lib)) {
            if (globals.ev.flags & EV_NEWDOC)
                return nullptr;
            *not_found = true;
        }
        made.release();
        f->next = font_list;
        font_list = f;
    }
    enter_font_number(static_cast<long>(def.tex_number), f, table, table_len, list);
    return f;
}

bool define_document_fonts(const dvi_header &h, bool load_fonts, dvi_error_code *err) {
    forget_document_fonts();
    if (!load_fonts)
        return true;
    bool not_found = false;
    for (const dvi_font_def &d : h.fonts) {
        font_definition def;
        def.tex_number = d.number;
        def.checksum = d.checksum;
        def.scale = d.scale;
        def.design = d.design_size;
        def.name = d.name;
        if (define_font_from(def, nullptr, h.dimconv, h.mag, dvi_fnum_table, DVI_FNUM_TABLE_LEN, &dvi_fnum_list,
                             &not_found) == nullptr) {
            *err = DVI_UNKNOWN_ERROR;
            return false;
        }
    }
    // A font that cannot be found has been reported; the document still
    // opens, and the font's characters are left blank when drawn.
    (void)not_found;
    delete_unused_fonts();
    // The font listing and debug lines reach a pipe as soon as a document is read.
    std::fflush(stdout);
    return true;
}

void delete_unused_fonts() {
    font **link = &font_list;
    while (*link != nullptr) {
        font *f = *link;
        if (f->flags & FONT_IN_USE) {
            link = &f->next;
            continue;
        }
        if (debugging(DBG_PK))
            std::printf("pemu: Discarding font \"%s\" at %d dpi\n", f->name.c_str(), rounded_dpi(f->size));
        *link = f->next;
        free_font(f);
    }
}

void realloc_font(font *f, uint32_t new_max) {
    f->glyphs.resize(static_cast<size_t>(new_max) + 1);
    f->glyphs.shrink_to_fit();
    f->max_char = max_char = new_max;
}

void realloc_virtual_font(font *f, uint32_t new_max) {
    f->vf_macros.resize(static_cast<size_t>(new_max) + 1);
    f->max_char = max_char = new_max;
}
