// Reverse search: from a point on the page to the source line of the
// special before the nearest glyph, and on to the editor; and the listing
// of a page's specials.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <kpathsea/kpathsea.h>
#include <limits>

#include "base/file-names.h"
#include "base/fork-process.h"
#include "base/globals.h"
#include "base/messages.h"
#include "base/notices.h"
#include "base/resources.h"
#include "base/string-utils.h"
#include "base/util.h"
#include "dvi/draw-target.h"
#include "dvi/page-index.h"
#include "services/page-walk.h"
#include "services/source-special.h"

// Maps a point on the page to a source position and opens it in an editor. source_reverse_search
// scans the current page with two callbacks that share a rev_state: one takes in specials, the
// other measures glyph boxes, and the special in force at the nearest box wins. A page without
// specials sends the search outwards through the neighbouring pages. The result goes to
// src_spawn_editor, which finds the file, builds the command words and starts the process, or into
// a status line. source_special_show uses the same kind of scan to print specials and frame the
// boxes after them.
const char src_no_specials_text[] = "No source specials in this DVI file - couldn't do reverse search.";
const char src_help_text[] =
    "Forward/reverse search allows you to jump from a point in the DVI file to the corresponding location in the "
    ".tex source file, and vice versa. To make this possible, the .tex file needs to be compiled with source "
    "special support. This can be done by using either a package like \"srcltx.sty\" or \"srctex.sty\", or a "
    "command-line switch like \"-src\" for the TeX executable. See the pemu man page (section SOURCE SPECIALS) "
    "for more information about this.";

src_click_point_rec src_click_point;
bool src_show_all = false;
source_special_procedures src_procs;

namespace {

bool is_src_special(const char *text, size_t length) {
    return length >= 4 && std::strncmp(text, "src:", 4) == 0;
}

// best is the special that was current when the nearest box so far came by. current_is_best says
// that best still equals current, so a nearer box copies the special only after a new one has been
// read.
struct rev_state {
    int x = 0, y = 0;
    uint64_t best_distance = std::numeric_limits<uint64_t>::max();
    bool current_is_best = true;
    bool have_best = false;
    src_spec best, current;
};

void rev_special_cb(geom_scan_info *info, const char *text, size_t length) {
    if (!is_src_special(text, length))
        return;
    auto *st = callback_data<rev_state>(info);
    src_parse(text + 4, length - 4, st->current);
    // Glyphs before the page's first special have set best_distance already, so that special is
    // taken for them. If one of them lay right under the point, nothing can come nearer and the
    // scan ends here, since rev_box_cb does not stop without a special.
    if (!st->have_best) {
        st->best = st->current;
        st->have_best = true;
        st->current_is_best = true;
        if (st->best_distance == 0)
            geom_scan_stop();
    } else {
        st->current_is_best = false;
    }
}

// Distance from p to the range low..high, 0 inside it: for 10..20, p = 5 gives 5 and p = 23 gives
// 3. The subtraction runs in 64 bits because two int values far apart would overflow.
uint64_t axis_distance(int p, int low, int high) {
    if (p < low)
        return static_cast<uint64_t>(static_cast<int64_t>(low) - p);
    if (p > high)
        return static_cast<uint64_t>(static_cast<int64_t>(p) - high);
    return 0;
}

void rev_box_cb(geom_scan_info *info, int left, int top, int right, int bottom) {
    auto *st = callback_data<rev_state>(info);
    uint64_t dx = axis_distance(st->x, left, right), dy = axis_distance(st->y, top, bottom);
    // The square serves for comparing, so no root is taken: dx 3 and dy 4 give 25. On a tie the
    // earlier box stays.
    uint64_t d = dx * dx + dy * dy;
    if (d < st->best_distance) {
        st->best_distance = d;
        if (!st->current_is_best) {
            st->best = st->current;
            st->current_is_best = true;
        }
    }
    if (d == 0 && st->have_best && !st->best.file.empty())
        geom_scan_stop();
}

struct skim_state {
    src_spec spec;
    bool found = false;
};

bool skim_src_cb(char *text, size_t length, void *data) {
    if (!is_src_special(text, length))
        return false;
    auto *st = static_cast<skim_state *>(data);
    src_parse(text + 4, length - 4, st->spec);
    st->found = true;
    return true;
}

// The nearest page with a source special, the following page first; -1 for none.
int nearest_page_with_specials(src_spec &spec) {
    page_walk walk(globals.dvi_file.bak_fp);
    // From page 5 the order is 6, 4, 7, 3. The loop goes on while one side still has pages, so the
    // other number may lie outside the document: from page 1, i = 2 asks for pages 3 and -1, and
    // skim has to find nothing there.
    for (int i = 1; current_page + i < total_pages || current_page - i >= 0; ++i) {
        skim_state after;
        if (walk.skim(current_page + i, skim_src_cb, &after, true)) {
            spec = after.spec;
            return current_page + i;
        }
        skim_state before;
        walk.skim(current_page - i, skim_src_cb, &before, false);
        if (before.found) {
            spec = before.spec;
            return current_page - i;
        }
    }
    return -1;
}

void bell() {
    if (src_procs.bell != nullptr)
        src_procs.bell();
}

constexpr const char *editor_word_help =
    "Inside a larger word of the editor command (for instance within another program's quotes, as in "
    "emacsclient --eval '(find-file \"%f\")', or in a command for sh -c), a file name with a quote, backslash, "
    "$, backquote, parenthesis, semicolon or control character could end that word and add commands of its "
    "own. Write %f as a word of its own in the editor command to open such a file: it is then always passed "
    "as one argument.";

// The command from the environment, chosen once and kept for the run.
std::string editor_command() {
    if (resource.editor != nullptr && resource.editor[0] != '\0')
        return resource.editor;
    // resource.editor is pointed at this string's storage below, so it must outlive the call and
    // stay unchanged; later calls return through the test above, which also keeps the warning from
    // coming twice.
    static std::string chosen;
    if (const char *x = std::getenv("XEDITOR"); x != nullptr && *x != '\0') {
        chosen = x;
    } else if (const char *v = std::getenv("VISUAL"); v != nullptr && *v != '\0') {
        // VISUAL and EDITOR may name terminal programs, hence the xterm; XEDITOR is run as given.
        chosen = std::string("xterm -e ") + v;
    } else if (const char *e = std::getenv("EDITOR"); e != nullptr && *e != '\0') {
        chosen = std::string("xterm -e ") + e;
    } else {
        popup_notice(nullptr, MSG_WARNING,
                     "Use the \"-editor\" command-line opion, the X resource \"pemu.editor\" or one of the "
                     "following environment variables to select the editor for source specials: \"XEDITOR\", "
                     "\"VISUAL\" or \"EDITOR\".\nSee the pemu man page for more information on source specials "
                     "and the editor options.",
                     "%s", "No custom editor set - using vi as default.");
        chosen = "xterm -e vi";
    }
    resource.editor = chosen.data();
    return chosen;
}

bool newer_than_dvi(const struct stat &source) {
    struct stat dvi;
    // Without a readable DVI file there is nothing to compare, so no warning follows. Equal
    // seconds are decided by the nanoseconds, and equal stamps do not count as newer.
    if (stat(globals.dvi_name.c_str(), &dvi) != 0)
        return false;
    return source.st_mtim.tv_sec > dvi.st_mtim.tv_sec ||
           (source.st_mtim.tv_sec == dvi.st_mtim.tv_sec && source.st_mtim.tv_nsec > dvi.st_mtim.tv_nsec);
}

} // namespace

void src_spawn_editor(const src_spec &spec) {
    std::string command = editor_command();
    struct stat status;
    std::optional<std::string> found;
    if (!spec.file.empty())
        found = find_file(spec.file.c_str(), &status, kpse_tex_format);
    if (!found) {
        std::string shown = printable_special(spec.file);
        popup_notice(nullptr, MSG_ERROR, nullptr, "File \"%s\" not found, couldn't jump to special\n\"%s:%d\"\n",
                     shown.c_str(), shown.c_str(), spec.line);
        return;
    }
    // Absolute, so that a name from the document is never read as an option.
    std::string path = normalize_path(expand_filename(*found, USE_CWD_PATH));
    debug_line(DBG_SRC, "source file \"%s\" expanded to \"%s\"", spec.file.c_str(), path.c_str());
    if (newer_than_dvi(status))
        status_notice(0, "%s",
                      "Warning: TeX file is newer than dvi file - source special information might be wrong.");
    std::optional<std::vector<std::string>> words =
        src_expand_editor_command(shell_words(command), path, spec.line, spec.col);
    if (!words) {
        popup_notice(nullptr, MSG_ERROR, editor_word_help,
                     "Not starting the editor: the file name\n\"%s\"\nholds characters that could end a word "
                     "or string of the editor command\n\"%s\",\nwhich puts %%f inside a larger word.",
                     printable_special(path).c_str(), printable_special(command).c_str());
        return;
    }
    // front() on an empty list is undefined, so a command without words ends here.
    if (words->empty())
        return;
    fork_process(words->front(), false, "", nullptr, nullptr, *words);
}

void source_reverse_search(int x, int y, bool start_editor) {
    rev_state st;
    st.x = x;
    st.y = y;
    geom_callbacks cb(rev_special_cb, rev_box_cb, &st);
    geom_scan(geom_do_char, globals.dvi_file.bak_fp, &cb.info, current_page);

    src_spec found = st.best;
    if (!st.have_best) {
        int page = nearest_page_with_specials(found);
        if (page < 0) {
            bell();
            popup_notice(nullptr, MSG_ERROR, src_help_text, "%s", src_no_specials_text);
            return;
        }
        status_notice(10, "No source specials on this page - nearest on page %d",
                      page + globals.page_number_offset);
    }
    if (start_editor) {
        src_spawn_editor(found);
    } else {
        // The point and the boxes count in unshrunk pixels; the message shows window pixels, so x
        // = 300 at shrink 3 is printed as 100.
        int s = page_win.shrinkfactor > 0 ? page_win.shrinkfactor : 1;
        status_notice(10, "nearest special at (%d,%d): \"%s:%d\"", x / s, y / s, printable_special(found.file).c_str(),
                      found.line);
    }
}

namespace {

struct show_state {
    bool armed = false;
    bool all = false;
};

void show_special_cb(geom_scan_info *info, const char *text, size_t) {
    auto *st = callback_data<show_state>(info);
    std::printf("%s: Info: special: %s\n", globals.program_name.c_str(), printable_special(text).c_str());
    std::fflush(stdout);
    st->armed = true;
}

void show_box_cb(geom_scan_info *info, int left, int top, int right, int bottom) {
    auto *st = callback_data<show_state>(info);
    if (!st->armed)
        return;
    int s = page_win.shrinkfactor > 0 ? page_win.shrinkfactor : 1;
    // Both edges are shrunk before the subtraction and count as inside: left 10 and right 29 at
    // shrink 10 become columns 1 and 2, a width of 2.
    draw_page_window_border(left / s, top / s, right / s - left / s + 1, bottom / s - top / s + 1);
    // Unless every box is wanted, one box uses up the special, and the next special arms the frame
    // again.
    st->armed = st->all;
}

} // namespace

void draw_page_window_border(int x, int y, int w, int h) {
    if (page_win.win == 0)
        return;
    hand_over_page_window();
    // The drawing goes through current_win, so it is switched to the page window for the border
    // and put back after.
    win_rec saved = current_win;
    current_win = page_win;
    page_target().draw_border(x - page_win.base_x, y - page_win.base_y, w, h, border_kind::highlight);
    current_win = saved;
}

void source_special_show(bool all_boxes) {
    show_state st;
    st.all = all_boxes;
    geom_callbacks cb(show_special_cb, show_box_cb, &st);
    geom_scan(geom_do_char, globals.dvi_file.bak_fp, &cb.info, current_page);
}
