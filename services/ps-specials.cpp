// PostScript specials: "ps:" in its forms, "psfile=", the quote special, and
// the headers that the prescan meets.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "base/string-utils.h"
#include "base/globals.h"
#include "base/messages.h"
#include "base/resources.h"
#include "dvi/draw-state.h"
#include "dvi/dvi-init.h"
#include "dvi/ps-procs.h"
#include "services/color-parse.h"
#include "services/color-special.h"
#include "services/figure-box.h"
#include "services/figure-files.h"
#include "services/ghostscript.h"
#include "services/ps-special.h"
#include "services/psfile-args.h"

namespace {

// Turns PostScript specials into calls on the psp procedures and keeps the shared state that goes
// with them: the figure box in bbox, the open-block flag and the rotation flag. A figure runs from
// drawbegin through raw text or a file to drawend, while headers start with beginheader. Figures
// are drawn only when drawing_page_window() holds, but the block flag and the box are updated
// either way. The prescan shares the psfile parsing and size rules, and reports boxes to a
// callback instead of drawing.
constexpr const char *psfile_keywords[] = {"clip",  "llx",   "lly",     "urx",     "ury",    "rwi",    "rhi",
                                           "hsize", "vsize", "hoffset", "voffset", "hscale", "vscale", "angle"};
constexpr int keyword_count = sizeof psfile_keywords / sizeof psfile_keywords[0];

// The cast matters because isspace is undefined for a negative char, which bytes above 127 can be.
bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
char *skip_blanks(char *p) {
    while (blank(*p))
        ++p;
    return p;
}

// Falls back to 1 so that the size calculations never divide by zero.
int shrink() { return current_win.shrinkfactor > 0 ? current_win.shrinkfactor : 1; }

// A key matches when it is the beginning of a keyword, and the first in table order wins: "hs"
// gives hsize at 7, not hscale at 11. An empty key would match everything, so it is refused first.
int match_keyword(const char *key, size_t len) {
    if (len == 0)
        return -1;
    for (int i = 0; i < keyword_count; ++i)
        if (std::strncmp(psfile_keywords[i], key, len) == 0)
            return i;
    return -1;
}

// The name at p, quoted or up to white space; terminated in place. Returns
// what follows it, blanks skipped.
char *take_name(char *p, char **name) {
    // An opening quote of either kind must be closed by the same kind; without one the name runs
    // to the end of the text. The name points into the caller's buffer, so it lives only as long
    // as that does.
    if (*p == '\'' || *p == '"') {
        char quote = *p++;
        *name = p;
        while (*p != '\0' && *p != quote)
            ++p;
    } else {
        *name = p;
        while (*p != '\0' && !blank(*p))
            ++p;
    }
    if (*p != '\0')
        *p++ = '\0';
    return skip_blanks(p);
}

void begin_figure(const char *text) { psp.drawbegin(current_point_x(), current_point_y(), text); }

void ps_begin_block(const char *rest) {
    // Cleared first, so that a missing or refused size leaves no box from an earlier figure.
    bbox.valid = false;
    bbox.angle = 0;
    int w, h;
    if (std::sscanf(rest, "%d %d\n", &w, &h) == 2) {
        int width, height;
        // The product is cut to a whole number before the divisions: 6553600.7 becomes 6553600,
        // which at shrink 4 gives 25.
        if (box_extent(std::trunc(dimconv * w) / shrink() / 65536, &width) &&
            box_extent(std::trunc(dimconv * h) / shrink() / 65536, &height)) {
            bbox = {true, width, height, 0, 0};
        }
    }
    if (drawing_page_window())
        begin_figure(rest);
    // Until ":[end]" clears this, plain "ps:" text is added to the open block rather than getting
    // a figure of its own.
    in_ps_begin = true;
}

void ps_plotfile(char *rest) {
    char *p = skip_blanks(rest);
    char *name;
    if (*p == '"') {
        name = ++p;
        while (*p != '\0' && *p != '"')
            ++p;
    } else {
        name = p;
        while (*p != '\0' && !blank(*p))
            ++p;
    }
    *p = '\0';
    if (drawing_page_window())
        draw_file(name, KIND_FIGURE);
}

} // namespace

// Takes the angle from the integer before the first "rotate" by walking back over non-digits, then
// digits, then a sign: "-45 rotate" gives -45. Without a number the angle stays 0 but the result
// is still true, as it is for " scale ".
bool find_rotation(const char *text) {
    bbox.angle = 0;
    if (const char *at = std::strstr(text, "rotate")) {
        const char *p = at;
        while (p > text && !std::isdigit(static_cast<unsigned char>(p[-1])))
            --p;
        while (p > text && std::isdigit(static_cast<unsigned char>(p[-1])))
            --p;
        if (p > text && (p[-1] == '-' || p[-1] == '+'))
            --p;
        int angle = 0;
        if (std::sscanf(p, "%d neg rotate", &angle) >= 1)
            bbox.angle = angle;
        return true;
    }
    return std::strstr(text, " scale ") != nullptr;
}

// Writes a terminator into value and leaves args->name pointing there. When text is given it
// receives the same settings as PostScript: "fig.eps llx=0 clip" gives "@beginspecial 0 @llx @clip
// @setspecial" and a newline.
void parse_psfile(char *value, psfile_args *args, std::string *text, bool warn) {
    char *p = take_name(value, &args->name);
    if (text != nullptr)
        *text = "@beginspecial";
    while (*p != '\0') {
        char *key = p;
        while (*p != '\0' && *p != '=' && !blank(*p))
            ++p;
        size_t key_len = static_cast<size_t>(p - key);
        int k = match_keyword(key, key_len);
        char *after_key = skip_blanks(p);
        bool has_value = *after_key == '=';
        if (k == 0) { // clip takes no value
            if (text != nullptr)
                *text += " @clip";
            // Should "=1" follow clip, the next round reads it as an empty key and drops it
            // without a warning.
            p = skip_blanks(p);
            if (key_len == 0 && *p != '\0')
                ++p;
            continue;
        }
        // The equals sign is optional, so "llx=0", "llx = 0" and "llx 0" all give the value 0.
        char *val = skip_blanks(has_value ? after_key + 1 : after_key);
        char *end = val;
        while (*end != '\0' && !blank(*end))
            ++end;
        if (k < 0) {
            if (warn && key_len > 0)
                pemu_warning("Ignoring unknown keyword (%s) in \\special", printable_special(key, key_len).c_str());
            // An unknown key loses its value only if it had an equals sign. In "foo llx=3" just
            // foo is skipped and llx is still read.
            p = skip_blanks(has_value ? end : (key_len > 0 ? p : p + 1));
            continue;
        }
        if (text != nullptr) {
            *text += ' ';
            text->append(val, static_cast<size_t>(end - val));
            *text += " @";
            *text += psfile_keywords[k];
        }
        // The table position is also the slot that psfile_size reads through the KEY_ names, so
        // the two orders must agree. Keywords from hsize on reach only the PostScript text.
        if (k >= 1 && k <= 6) {
            args->value[k] = std::strtod(std::string(val, end).c_str(), nullptr);
            args->present[k] = true;
        }
        p = skip_blanks(end);
    }
    if (text != nullptr)
        *text += " @setspecial\n";
}

// Needs both rwi and rhi, or one of them with all four corners to supply the proportions. Both
// count in tenths: corners 0 0 200 100 with rwi 1000 give w = 100 and h = 100 * 1000 / 200 * 0.1 =
// 50.
bool psfile_size(const psfile_args &a, double *w, double *h) {
    bool corners = a.present[KEY_LLX] && a.present[KEY_LLY] && a.present[KEY_URX] && a.present[KEY_URY];
    bool rwi = a.present[KEY_RWI], rhi = a.present[KEY_RHI];
    if (!((rwi && rhi) || ((rwi || rhi) && corners)))
        return false;
    double dx = a.value[KEY_URX] - a.value[KEY_LLX], dy = a.value[KEY_URY] - a.value[KEY_LLY];
    // The missing side is found by dividing by the other side's extent, so a flat box must be
    // turned away here.
    if (!rwi && dy == 0)
        return false;
    if (!rhi && dx == 0)
        return false;
    *w = rwi ? a.value[KEY_RWI] * 0.1 : dx * a.value[KEY_RHI] / dy * 0.1;
    *h = rhi ? a.value[KEY_RHI] * 0.1 : dy * a.value[KEY_RWI] / dx * 0.1;
    return true;
}

void ps_special(char *text) {
    // The begin and end forms must be tested before the general colon form, which would otherwise
    // send them on as raw text.
    if (std::strncmp(text, ":[begin]", 8) == 0) {
        ps_begin_block(text + 8);
    } else if (std::strncmp(text, " plotfile ", 10) == 0) {
        ps_plotfile(text + 10);
    } else if (std::strncmp(text, ":[end]", 6) == 0) {
        if (drawing_page_window())
            psp.drawend(text + 6);
        bbox.valid = false;
        in_ps_begin = false;
    } else if (text[0] == ':') {
        if (find_rotation(text + 1))
            ps_rotation_seen = true;
        if (drawing_page_window())
            psp.drawraw(text + 1);
    } else {
        // A colour operator alone changes the drawing colour for the rest
        // of the page.
        color_value c;
        // Comes before the drawing check, so the colour also changes when nothing is drawn.
        if (resource.use_color && parse_color(nullptr, text, &c, true))
            set_global_color(c);
        if (!drawing_page_window())
            return;
        if (find_rotation(text))
            ps_rotation_seen = true;
        if (in_ps_begin) {
            psp.drawraw(text);
        } else {
            begin_figure(text);
            psp.drawend("");
        }
    }
}

void epsf_special(char *value) {
    psfile_args args;
    std::string text;
    parse_psfile(value, &args, &text, globals.warn_specials);
    bool corners = args.present[KEY_LLX] && args.present[KEY_LLY] && args.present[KEY_URX] && args.present[KEY_URY];
    // Corners alone mean natural size: llx 0 and urx 200 give rwi 2000, which psfile_size turns
    // back into 200. The PostScript text is already built and does not get this rwi.
    if (corners && !args.present[KEY_RWI] && !args.present[KEY_RHI]) {
        args.value[KEY_RWI] = (args.value[KEY_URX] - args.value[KEY_LLX]) * 10;
        args.present[KEY_RWI] = true;
    }
    double w, h;
    int width, height;
    // The box is set before the drawing calls and dropped after them, so it holds for this figure
    // only. It keeps the angle that the last find_rotation left.
    if (psfile_size(args, &w, &h) && box_extent(w * dimconv / shrink() + 0.5, &width) &&
        box_extent(h * dimconv / shrink() + 0.5, &height))
        bbox = {true, width, height, height, bbox.angle};
    else
        bbox.valid = false;
    if (drawing_page_window()) {
        begin_figure(text.c_str());
        draw_file(args.name, KIND_FIGURE);
        psp.drawend(" @endspecial");
    }
    bbox.valid = false;
}

void quote_special(char *text) {
    bbox.valid = false;
    if (!drawing_page_window())
        return;
    begin_figure("@beginspecial @setspecial ");
    // Steps over the opening double quote, which is still part of text.
    psp.drawraw(text + 1);
    psp.drawend(" @endspecial");
}

void header_special(char *value) {
    if (gs_postponed)
        return;
    std::string name;
    if (*value == '\'' || *value == '"') {
        const char *end = std::strchr(value + 1, *value);
        name = end != nullptr ? std::string(value + 1, static_cast<size_t>(end - value - 1)) : std::string(value + 1);
    } else {
        name = value;
    }
    int kind = KIND_HEADER;
    // The length check keeps ext inside the name. Case is ignored, so "font.PFB" counts as
    // KIND_TYPE1, and other endings stay plain headers.
    if (name.size() >= 4) {
        const char *ext = name.c_str() + name.size() - 4;
        if (strcasecmp(ext, ".pfa") == 0 || strcasecmp(ext, ".pfb") == 0)
            kind = KIND_TYPE1;
        else if (strcasecmp(ext, ".enc") == 0)
            kind = KIND_ENCODING;
    }
    psp.beginheader();
    draw_file(name.c_str(), kind);
}

void literal_header_special(char *text) {
    psp.beginheader();
    psp.drawraw(text);
}

// Works on a copy because parse_psfile writes into its input. Sizes are not divided by the shrink
// factor, unlike those kept in bbox.
void prescan_figure_bbox(void *scan, figure_box_proc proc, const char *text, long x, long y) {
    std::string copy = text;
    char *p = skip_blanks(copy.data());
    if (std::strncmp(p, "pemu:", 5) == 0)
        p = skip_blanks(p + 5);
    if (strncasecmp(p, "psfile", 6) == 0) {
        char *v = skip_blanks(p + 6);
        if (*v != '=')
            return;
        psfile_args args;
        parse_psfile(skip_blanks(v + 1), &args, nullptr, false);
        double w, h;
        int width, height;
        // A psfile box spans y - height to y, whereas a begin block spans y to y + height.
        if (psfile_size(args, &w, &h) && box_extent(w * dimconv + 0.5, &width) && box_extent(h * dimconv + 0.5, &height))
            proc(scan, x, y - height, x + width, y);
    } else if (strncasecmp(p, "ps::[begin]", 11) == 0) {
        long w, h;
        if (std::sscanf(p + 11, "%ld %ld\n", &w, &h) == 2) {
            double ww = std::trunc(dimconv * static_cast<double>(w)) / 65536;
            double hh = std::trunc(dimconv * static_cast<double>(h)) / 65536;
            int width, height;
            if (box_extent(ww, &width) && box_extent(hh, &height))
                proc(scan, x, y, x + width, y + height);
        }
    }
}
