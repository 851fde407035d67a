// Colour and background specials.
#include "services/color-special.h"

#include "base/messages.h"
#include "base/resources.h"
#include "base/string-utils.h"
#include "dvi/colors.h"
#include "dvi/page-colors.h"
#include "dvi/page-index.h"
#include "dvi/prescan.h"
#include "services/color-parse.h"
#include "services/special.h"

namespace {

// Carries out push, pop and global colour changes in two settings. While drawing, pushes go to
// color_stack, and pops take from there first, then step down the entries under color_bottom,
// which color_bot_size counts; the foreground colour follows each change. In the prescan the same
// forms act on the prescan stack instead, and background colours go into the rows of page_colors.
const char *skip_blanks(const char *p) {
    while (*p == ' ')
        ++p;
    return p;
}

// Runs before anything touches the page colours, and creates them only once so that what earlier
// pages recorded is kept.
void make_page_colors() {
    if (!page_colors_exist())
        init_page_colors(default_fg_color(), default_bg_color());
}

void pop_drawing_color() {
    if (!color_stack.empty()) {
        // After a global change on this page the stack stays as it is.
        if (color_bot_size == 0)
            return;
        color_stack.pop_back();
    } else if (color_bot_size > 1) {
        // The page pops more than it pushed. Only sizes above 1 get here, so the last entry is
        // never taken off.
        color_bottom = color_pos_below(color_bottom);
        --color_bot_size;
    } else {
        // Nothing is left to pop. Without a prescan start page the pop is ignored and the drawing
        // colour stays.
        if (prescan_start_page >= 0)
            restart_with_prescan();
        return;
    }
    set_fg_color(color_in_force());
}

} // namespace

void color_special(const char *text) {
    text = skip_blanks(text);
    if (memicmp(text, "push ", 5) == 0) {
        color_value c = color_in_force(); // what a colour that does not parse repeats
        parse_color(nullptr, text + 5, &c, false);
        // Pushed even when the colour did not parse, so that the matching pop removes this entry
        // and not an outer one.
        color_stack.push_back(c);
        set_fg_color(c);
    } else if (memicmp(text, "pop", 3) == 0) {
        pop_drawing_color();
    } else {
        color_value c;
        if (parse_color(nullptr, text, &c, false))
            set_global_color(c);
    }
}

void set_global_color(const color_value &c) {
    color_stack.assign(1, c);
    // Size 0 beside a non-empty stack is the mark by which pop_drawing_color knows of a global
    // change and leaves the stack alone.
    color_bot_size = 0;
    set_fg_color(c);
}

void prescan_color_special(const char *text) {
    if (!resource.use_color)
        return;
    // Skips the six characters of "color ", which the text must start with.
    const char *p = skip_blanks(text + 6);
    make_page_colors();
    if (memicmp(p, "push ", 5) == 0) {
        color_value c = color_at(prescan_color_top);
        parse_color(text, p + 5, &c, false);
        prescan_push_color(c);
    } else if (memicmp(p, "pop", 3) == 0) {
        // Depth 1 is the bottom entry, which a pop leaves in place.
        if (prescan_color_depth <= 1)
            pemu_warning("Color pop occurred with empty color stack.");
        else
            prescan_pop_color();
    } else {
        // The bottom of the stack takes the colour; the entries above it
        // follow, whether or not it parsed.
        color_value c = bottom_color(prescan_color_top);
        parse_color(text, p, &c, false);
        if (prescan_color_depth > 1)
            pemu_warning("Global color change occurred with non-empty color stack!\n"
                         "Trying to recover by setting all stack entries to that color.");
        prescan_set_all_colors(c);
    }
}

void prescan_background_special(const char *text) {
    if (!resource.use_color)
        return;
    make_page_colors();
    // The background belongs to the page after scanned_page, whose row must already exist.
    int page = scanned_page + 1;
    pemu_assert(page < page_colors.size, "page_colors.size too small");
    color_value c = page_colors.rows[static_cast<size_t>(page)].background;
    if (parse_color(text, text + 11, &c, false))
        page_colors.rows[static_cast<size_t>(page)].background = c;
}
