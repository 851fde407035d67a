// Colour stacks per page and of the page being drawn.
#include "dvi/page-colors.h"

#include "base/messages.h"
#include "dvi/colors.h"
#include "dvi/page-index.h"
#include "dvi/prescan.h"

// Keeps the pages' colour stacks as positions in one shared vector of nodes. init_page_colors
// makes the table and a one-colour stack; pushes, pops and global changes then move
// prescan_color_top, and set_page_colors stores it in the row of scanned_page. Drawing a page
// begins with start_page_color_stack, which reads the row of the page before. Positions are
// indices, so they survive the vector's growth, but not init_page_colors or free_page_colors.
page_color_table page_colors;
color_stack_pos prescan_color_top;
int prescan_color_depth = 1;
color_stack_pos color_bottom;
int color_bot_size = 1;
std::vector<color_value> color_stack;

namespace {

bool table_made = false;
std::vector<color_node> nodes; // every node of the document's recorded stacks

// A run of count entries of c on top of pos (node -1: on nothing).
color_stack_pos new_run(const color_value &c, int count, color_stack_pos pos) {
    color_node n;
    n.color = c;
    n.count = count;
    n.below = pos.node;
    n.below_left = pos.left;
    int index = static_cast<int>(nodes.size());
    // The bottom index is handed up from the node below, so bottom_color needs no walk down the
    // chain; a node on nothing is its own bottom.
    n.bottom = pos.node >= 0 ? nodes[static_cast<size_t>(pos.node)].bottom : index;
    nodes.push_back(n);
    return {index, count};
}

} // namespace

bool page_colors_exist() { return table_made; }

const color_value &color_at(color_stack_pos pos) {
    if (pos.node < 0)
        return default_fg_color();
    return nodes[static_cast<size_t>(pos.node)].color;
}

color_stack_pos color_pos_below(color_stack_pos pos) {
    if (pos.node < 0)
        return pos;
    // Inside a run only left goes down: after a global change at depth 3, two pops take left from
    // 3 to 1 on the same node, and no node is added.
    if (pos.left > 1)
        return {pos.node, pos.left - 1};
    const color_node &n = nodes[static_cast<size_t>(pos.node)];
    return {n.below, n.below_left};
}

const color_value &bottom_color(color_stack_pos pos) {
    if (pos.node < 0)
        return default_fg_color();
    return color_at({nodes[static_cast<size_t>(pos.node)].bottom, 1});
}

void init_page_colors(const color_value &fg, const color_value &bg) {
    nodes.clear();
    color_stack_pos bottom = new_run(fg, 1, {-1, 1});
    page_colors.size = total_pages;
    page_colors.rows.assign(static_cast<size_t>(total_pages > 0 ? total_pages : 0), {bg, 1, bottom});
    prescan_color_top = bottom;
    prescan_color_depth = 1;
    table_made = true;
}

void free_page_colors() {
    table_made = false;
    page_colors.size = 0;
    page_colors.rows.clear();
    page_colors.rows.shrink_to_fit();
    nodes.clear();
    nodes.shrink_to_fit();
    prescan_color_top = {};
    prescan_color_depth = 1;
}

void prescan_push_color(const color_value &c) {
    prescan_color_top = new_run(c, 1, prescan_color_top);
    ++prescan_color_depth;
}

void prescan_pop_color() {
    // The last colour stays on the stack, so surplus pops change nothing and the depth never falls
    // below 1 here.
    if (prescan_color_depth <= 1)
        return;
    prescan_color_top = color_pos_below(prescan_color_top);
    --prescan_color_depth;
}

void prescan_set_all_colors(const color_value &c) {
    // One run as deep as the stack, on top of nothing; rows that recorded the old chain still
    // point to its nodes and keep their colours.
    prescan_color_top = new_run(c, prescan_color_depth, {-1, 1});
}

void set_page_colors() {
    if (!table_made)
        return;
    int p = scanned_page;
    pemu_assert(p >= 0 && p < page_colors.size, "page_colors.size too small");
    page_color_row &row = page_colors.rows[static_cast<size_t>(p)];
    if (p + 1 < total_pages) {
        pemu_assert(p + 1 < page_colors.size, "page_colors.size too small");
        page_colors.rows[static_cast<size_t>(p) + 1].background = row.background;
    }
    row.depth = prescan_color_depth;
    row.top = prescan_color_top;
}

void start_page_color_stack(int page) {
    color_bottom = {};
    color_bot_size = 1;
    // Page 0, or a page the table does not cover, keeps the default stack set above; page 5 takes
    // its stack from rows[4].
    if (table_made && page > 0 && page - 1 < page_colors.size) {
        const page_color_row &prev = page_colors.rows[static_cast<size_t>(page) - 1];
        color_bottom = prev.top;
        color_bot_size = prev.depth;
    }
    color_stack.clear();
    pemu_assert(color_bot_size > 0, "color_bot_size mustn't become negative!");
    // Only the default stack has no node of its own.
    pemu_assert(color_bottom.node >= 0 || color_bot_size == 1, "color_bottom mustn't become negative!");
}

color_value color_in_force() {
    if (!color_stack.empty())
        return color_stack.back();
    return color_at(color_bottom);
}
