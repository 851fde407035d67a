// Special commands: the keyword dispatch while drawing and in the prescan.
#include "services/special.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/globals.h"
#include "base/messages.h"
#include "base/notices.h"
#include "base/resources.h"
#include "base/string-utils.h"
#include "dvi/dvi-init.h"
#include "dvi/paper-size.h"
#include "dvi/ps-procs.h"
#include "services/color-special.h"
#include "services/hypertex.h"
#include "services/papersize-special.h"
#include "services/ps-special.h"
#include "services/tpic.h"

// Routes a special by its leading keyword, in do_special while a page is drawn and in scan_special
// during the prescan; both first strip blanks and a "pemu:" prefix. Drawing handles graphics,
// colours and links at once, but a header, background or paper size met there can at most start
// prescanning through restart_with_prescan, and it is the prescan that hands these to their
// handlers. Each side has its own flag for old hyperref output. install_special_handlers puts both
// functions into special_procs.
bool hyperref_too_old = false;
bool hyperref_too_old_prescan = false;

namespace {

char *skip_space(char *p) {
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

// Ignores case, which lets "SDict begin " match the lower-case keyword; starts_exactly is for
// keywords whose case counts.
bool starts_with(const char *text, const char *keyword) { return memicmp(text, keyword, std::strlen(keyword)) == 0; }
bool starts_exactly(const char *text, const char *keyword) {
    return std::strncmp(text, keyword, std::strlen(keyword)) == 0;
}

// Blanks and the "pemu:" prefix (exact) with the blanks after it.
char *skip_prefix(char *text) {
    text = skip_space(text);
    if (starts_exactly(text, "pemu:"))
        text = skip_space(text + 5);
    return text;
}

// The hyperlink part of a hyperref special, after "sdict begin ".
char *hyperref_link(char *rest) {
    // These three count only at the very start, the keywords below anywhere. Those are tried in
    // list order, so in "/View ... H.A" the result points at H.A although /View stands first.
    if (starts_exactly(rest, "H.S") || starts_exactly(rest, "H.R") || starts_exactly(rest, "H.B"))
        return rest;
    for (const char *keyword : {"H.A", "H.L", "/Action", "/Link", "/View"})
        if (char *at = std::strstr(rest, keyword))
            return at;
    return nullptr;
}

// length counts from text, so the bytes already passed are taken off: 20 bytes with from 8 bytes
// in leave 12. A from beyond the end gives 0 instead of wrapping round to a huge size_t.
size_t remaining(const char *text, size_t length, const char *from) {
    size_t used = static_cast<size_t>(from - text);
    return length > used ? length - used : 0;
}

void warn_hyperref_too_old() {
    popup_notice(globals.widgets.top_level, MSG_WARNING, nullptr, "%s",
                 "This DVI file was created with a too old version of the dvips hyperref driver - disabling "
                 "hyperlinks.\n"
                 "To fix this, you should either upgrade to a current version of hyperref (available from "
                 "https://ctan.org/pkg/hyperref), or use the hypertex package option, like this:\n"
                 "\\usepackage[hypertex]{hyperref}\n"
                 "(Be aware though that this option won't work for PS->PDF conversion!)");
}

void ps_colon_special(char *text, char *rest, size_t length) {
    ps_special(rest);
    if (!hyperref_postscript(rest)) {
        ps_on_page = true;
        return;
    }
    if (hyperref_too_old)
        return;
    // Skips the 12 characters of "sdict begin ", which hyperref_postscript has just matched.
    char *after = rest + 12;
    if (char *link = hyperref_link(after)) {
        htex_special_hook(link, remaining(text, length, link));
    } else if (std::strstr(after, "HyperStart") != nullptr) {
        warn_hyperref_too_old();
        // From now on the test above returns first, so the warning is not repeated and later
        // hyperref links are dropped.
        hyperref_too_old = true;
    }
}

// The tpic commands: true when the pair is one.
bool tpic_special(char *text) {
    if (!(text[0] >= 'a' && text[0] <= 'z' && text[1] >= 'a' && text[1] <= 'z'))
        return false;
    // A third letter makes it another word: "pn 8" is a command, "pnx" is not.
    if (text[2] != '\0' && !std::isspace(static_cast<unsigned char>(text[2])))
        return false;
    char *arg = text + 2;
    switch (text[0] << 8 | text[1]) {
    case 'p' << 8 | 'n': set_pen_size(arg); break;
    case 'f' << 8 | 'p': flush_path(arg); break;
    case 'd' << 8 | 'a': flush_dashed(arg, false); break;
    case 'd' << 8 | 't': flush_dashed(arg, true); break;
    case 'p' << 8 | 'a': add_path(arg); break;
    case 'a' << 8 | 'r': arc_special(arg, false); break;
    case 'i' << 8 | 'a': arc_special(arg, true); break;
    case 's' << 8 | 'p': flush_spline(arg); break;
    case 's' << 8 | 'h': shade_special(arg); break;
    case 'w' << 8 | 'h': whiten_special(arg); break;
    case 'b' << 8 | 'k': blacken_special(arg); break;
    // Forgets the points collected so far without drawing them.
    case 'i' << 8 | 'p': path_len = 0; break;
    default: return false;
    }
    return true;
}

// "header" counts only with an "=" after it; a leading "!" is enough by itself.
bool is_header(char *text) { return text[0] == '!' || (starts_with(text, "header") && skip_to_value(text + 6)); }
bool is_papersize(char *text) { return starts_exactly(text, "papersize") && skip_to_value(text + 9); }

} // namespace

bool hyperref_postscript(const char *ps) { return starts_with(ps, "sdict begin "); }

char *skip_to_value(char *p) {
    p = skip_space(p);
    if (*p != '=')
        return nullptr;
    return skip_space(p + 1);
}

void restart_with_prescan() {
    // While prescan_start_page stays negative, do_special does not call this again, so the redraw
    // cannot restart over and over.
    prescan_start_page = scanned_page = -1;
    // Kinds of specials the user switched off stay unscanned.
    if (resource.use_color)
        color_scan_page = -1;
    if (resource.postscript != 0)
        header_scan_page = -1;
    globals.ev.flags |= EV_NEWPAGE;
    // The exception leaves the special's handler as well, so callers must store what they need
    // before the call. With no drawing armed, the call returns normally.
    if (globals.ev.abort_depth > 0)
        throw draw_abort{};
}

void do_special(char *text, size_t length) {
    if (debugging(DBG_DVI))
        std::printf("          `%s'\n", text);
    char *p = skip_prefix(text);
    // Set inside the "psfile" condition; without an "=" it stays null and the special goes on to
    // the later tests.
    char *value = nullptr;
    if (*p == '"') {
        quote_special(p);
    } else if (starts_with(p, "ps:")) {
        // text goes along with the stripped pointer because length is measured from text.
        ps_colon_special(text, p + 3, length);
    } else if (starts_with(p, "psfile") && (value = skip_to_value(p + 6)) != nullptr) {
        epsf_special(value);
        ps_on_page = true;
    } else if (starts_with(p, "html:")) {
        htex_special_hook(p + 5, remaining(text, length, p + 5));
    } else if (starts_with(p, "color ")) {
        // With colour off the special is still taken here, so it does not end in the "not
        // implemented" warning.
        if (resource.use_color)
            color_special(p + 6);
    } else if (is_header(p)) {
        if (resource.postscript != 0 && prescan_start_page >= 0)
            restart_with_prescan();
    } else if (starts_with(p, "background ")) {
        if (resource.use_color && prescan_start_page >= 0)
            restart_with_prescan();
    } else if (is_papersize(p)) {
        // Set before the restart, which may leave by an exception.
        papersize_seen = true;
        if (prescan_start_page >= 0)
            restart_with_prescan();
    } else if (tpic_special(p)) {
    } else if (starts_exactly(p, "src:")) {
        src_specials_seen = true;
    } else if (globals.warn_specials) {
        pemu_warning("Special \"%s\" not implemented.", printable_special(p).c_str());
    }
}

bool scan_special(char *text, size_t, void *data) {
    pemu_assert(data != NULL, "Must pass a data pointer when using HTEX");
    if (debugging(DBG_PS))
        std::printf("Scanning special `%s'.\n", text);
    char *p = skip_prefix(text);
    if (starts_with(p, "ps:")) {
        char *rest = p + 3;
        if (starts_with(rest, "sdict begin ")) {
            rest += 12;
            if (std::strstr(rest, "HyperStart") != nullptr)
                hyperref_too_old_prescan = true;
            // The flag outlasts this special: later hyperref literals also end their page's scan
            // here, with or without "HyperStart".
            if (hyperref_too_old_prescan)
                return false;
            if (char *link = hyperref_link(rest))
                htex_prescan_special(link, std::strlen(link), data);
        }
        return true;
    }
    if (starts_with(p, "html:")) {
        htex_prescan_special(p + 5, std::strlen(p + 5), data);
        return true;
    }
    // Pass 1 gathers hyperlinks only; headers, colours and paper sizes are left alone in it.
    if (static_cast<prescan_info *>(data)->pass == 1)
        return true;
    // restart_with_prescan sets both to -1, so the test holds afterwards; with PostScript off it
    // leaves header_scan_page as it was.
    if (header_scan_page <= scanned_page) {
        if (*p == '!') {
            literal_header_special(p + 1);
            return true;
        }
        if (starts_with(p, "header")) {
            if (char *value = skip_to_value(p + 6)) {
                header_special(value);
                return true;
            }
        }
    }
    if (color_scan_page <= scanned_page) {
        if (starts_with(p, "background ")) {
            prescan_background_special(p);
            return true;
        }
        if (starts_with(p, "color ")) {
            // Gets the keyword too, unlike color_special during drawing, which gets the text after
            // it.
            prescan_color_special(p);
            return true;
        }
    }
    if (starts_exactly(p, "papersize")) {
        if (char *value = skip_to_value(p + 9)) {
            papersize_seen = true;
            papersize_special(value);
        }
    }
    // Unknown specials pass silently here; do_special does the warning.
    return true;
}

void install_special_handlers() {
    special_procs.draw = do_special;
    special_procs.scan = scan_special;
    // Without this reset, points left over from one page would join the path of the next.
    special_procs.begin_page = tpic_begin_page;
}
