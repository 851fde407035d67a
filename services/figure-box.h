// The bounding boxes of PostScript figures: the box of the special being
// drawn, the boxes of the page, drawing them where no PostScript is shown,
// and reporting them to the geometric scans.
#ifndef PEMU_SERVICES_FIGURE_BOX_H
#define PEMU_SERVICES_FIGURE_BOX_H

#include <cstddef>
#include <vector>

struct figure_box {
    bool valid = false;
    int width = 0, height = 0; // pixels at the current shrink factor
    int voffset = 0;           // how far it reaches above the current point
    int angle = 0;             // degrees, counter-clockwise
};
extern figure_box bbox;

struct bbox_row {
    int x, y; // window pixels of the top-left corner before rotation
    int width, height, angle;
    bool operator==(const bbox_row &) const = default;
};
// The boxes of the figures drawn on the page; no row twice.
extern std::vector<bbox_row> bbox_list;

// Page flags, cleared when a page drawing starts.
extern bool ps_rotation_seen; // raw PostScript that rotates or scales
extern bool in_ps_begin;      // inside a "ps::[begin]" ... "ps::[end]" block

// The current point of the interpreter, in window pixels.
int current_point_x();
int current_point_y();
// The page window is drawn (not the magnifier): PostScript may be sent.
bool drawing_page_window();

// A box size from a float: none when it is not finite, not positive or
// beyond an int.
bool box_extent(double v, int *out);

void save_bbox();
void draw_bbox(int x, int y);
void draw_bbox_here();
void drawbegin_bbox_only(int x, int y, const char *text);
void display_bboxes();
void clear_bboxes();

// The hooks of draw_page.
void ps_begin_page();
void ps_end_page(bool main_window);

#endif
