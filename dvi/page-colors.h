// The colour stacks of colour specials: what each page starts with, as the
// prescan recorded it page by page, and the stack of the page being drawn.
#ifndef PEMU_DVI_PAGE_COLORS_H
#define PEMU_DVI_PAGE_COLORS_H

#include <vector>

#include "dvi/color-device.h"

// A recorded stack is a chain of nodes that pages share, each node a run of
// entries of one colour: a page that pushes one colour more than the page
// before adds one node, and a global change (every entry one colour) adds
// one, so memory grows with the colour specials, never with the pages times
// the depth. Nodes are never changed once made.
struct color_node {
    color_value color;
    int count = 1;      // entries of the run
    int below = -1;     // the node under the run; -1 below the bottom
    int below_left = 1; // entries of that node's run still under this one
    int bottom = -1;    // the node at the bottom of the stack
};

// A place in a stack: the top node and how many entries of its run are on
// the stack. Node -1 stands for the default foreground alone.
struct color_stack_pos {
    int node = -1;
    int left = 1;
};

const color_value &color_at(color_stack_pos pos);
color_stack_pos color_pos_below(color_stack_pos pos);
const color_value &bottom_color(color_stack_pos pos);

struct page_color_row {
    color_value background;
    int depth = 1;       // colours on the stack at the end of the page
    color_stack_pos top; // that stack
};

// One row per page; rows the prescan has not reached hold the default
// background and stack.
struct page_color_table {
    int size = 0;
    std::vector<page_color_row> rows;
};
extern page_color_table page_colors;
bool page_colors_exist();

// The prescan's stack, at least one colour deep.
extern color_stack_pos prescan_color_top;
extern int prescan_color_depth;
void prescan_push_color(const color_value &c);
void prescan_pop_color();
// A global change: every colour of the stack becomes c, the depth stays.
void prescan_set_all_colors(const color_value &c);

// Makes the table (size total_pages) and resets the prescan's stack.
void init_page_colors(const color_value &fg, const color_value &bg);
// Records the stack at the end of page scanned_page, and hands its
// background on to the next page.
void set_page_colors();
void free_page_colors();

// The drawing stack: inherited from the pages before (color_bottom, and
// color_bot_size colours), with this page's own pushes above it.
extern color_stack_pos color_bottom;
extern int color_bot_size;
extern std::vector<color_value> color_stack;
// Takes the stack recorded for the page before page.
void start_page_color_stack(int page);
// The colour on top: the page's own, else the inherited one.
color_value color_in_force();

#endif
