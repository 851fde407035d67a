// Figure boxes: where no PostScript is drawn, a figure shows as its frame.
#include "services/figure-box.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "base/globals.h"
#include "base/messages.h"
#include "base/resources.h"
#include "dvi/color-change.h"
#include "dvi/colors.h"
#include "dvi/draw-state.h"
#include "dvi/draw-target.h"
#include "dvi/dvi-draw.h"
#include "dvi/page-index.h"
#include "dvi/prescan.h"
#include "services/hypertex.h"

// Holds the box of the figure being handled in bbox and gathers the page's boxes in bbox_list.
// ps_begin_page resets the flags and bbox; save_bbox then records a row from the valid box, and
// draw_bbox frames that box and uses it up. ps_end_page frames the recorded rows if the main
// window shows no full PostScript, and empties the list, since rows are window pixels tied to one
// drawing.
figure_box bbox;
std::vector<bbox_row> bbox_list;
bool ps_rotation_seen = false;
bool in_ps_begin = false;

namespace {

int shrink() { return current_win.shrinkfactor > 0 ? current_win.shrinkfactor : 1; }

// Halves go up for negative values too: 2.5 gives 3, -2.5 gives -2.
int round_offset(double v) { return static_cast<int>(std::floor(v + 0.5)); }

} // namespace

int current_point_x() { return reg_to_pixel(currinf.pos.dvi_h, shrink()) - current_win.base_x; }
int current_point_y() { return currinf.pos.pixel_v - current_win.base_y; }

bool drawing_page_window() { return current_win.win == page_win.win && !drawing_magnifier; }

// On failure *out is left untouched. The fraction is dropped, so 0.5 passes and gives 0; the limit
// leaves room for later sums such as x + width.
bool box_extent(double v, int *out) {
    if (!std::isfinite(v) || v <= 0 || v > INT_MAX / 4)
        return false;
    *out = static_cast<int>(v);
    return true;
}

void save_bbox() {
    if (!bbox.valid)
        return;
    bbox_row row{current_point_x(), current_point_y() - bbox.voffset, bbox.width, bbox.height, bbox.angle};
    if (std::find(bbox_list.begin(), bbox_list.end(), row) == bbox_list.end())
        bbox_list.push_back(row);
    // A figure inside a link is the link's area, framed rather than underlined.
    if (inside_link && drawing_page_window()) {
        // Rows are relative to the window, so the base that current_point_x and current_point_y
        // subtracted is added back for the link's area.
        int x = row.x + current_win.base_x, y = row.y + current_win.base_y;
        htex_set_anchor_box(x, y, x + row.width, y + row.height);
        htex_set_anchor_kind(1);
    }
}

void draw_bbox(int x, int y) {
    if (!bbox.valid)
        return;
    if (fg_active != fg_current)
        do_color_change();
    draw_target &t = page_target();
    if (bbox.angle == 0) {
        // The frame covers width + 1 by height + 1 pixels, as X draws it.
        t.draw_border(x, y - bbox.voffset, bbox.width + 1, bbox.height + 1, border_kind::highlight);
    } else {
        // The box turns about (x, y). Window y grows downward, so rises are subtracted: width 100,
        // height 50 at 90 degrees gives corners (x, y-100), (x-50, y-100) and (x-50, y).
        double radians = bbox.angle * 0.017453292519944444;
        double co = std::cos(radians), si = std::sin(radians);
        double w = bbox.width, h = bbox.height;
        int x1 = x + round_offset(w * co), y1 = y - round_offset(w * si);
        int x2 = x + round_offset(w * co - h * si), y2 = y - round_offset(w * si + h * co);
        int x3 = x - round_offset(h * si), y3 = y - round_offset(h * co);
        t.draw_line(x, y, x1, y1);
        t.draw_line(x1, y1, x2, y2);
        t.draw_line(x2, y2, x3, y3);
        t.draw_line(x3, y3, x, y);
    }
    bbox.valid = false;
}

void draw_bbox_here() { draw_bbox(current_point_x(), current_point_y()); }

void drawbegin_bbox_only(int, int, const char *) { draw_bbox_here(); }

void display_bboxes() {
    for (size_t i = 0; i < bbox_list.size(); ++i) {
        const bbox_row &r = bbox_list[i];
        if (debugging(DBG_PS))
            std::fprintf(stderr, "drawing bbox %lu at %d %d, %d x %d, angle %d\n", static_cast<unsigned long>(i),
                         r.x, r.y, r.width, r.height, r.angle);
        // With voffset equal to the height, a row at y 180 of height 20 is drawn from 200 and its
        // top lands on 180 again.
        bbox = {true, r.width, r.height, r.height, r.angle};
        draw_bbox(r.x, r.y + r.height);
    }
    // draw_bbox clears only the valid flag, so the last row's angle would otherwise linger.
    bbox.angle = 0;
    bbox.valid = false;
}

void clear_bboxes() { bbox_list.clear(); }

void ps_begin_page() {
    ps_rotation_seen = false;
    in_ps_begin = false;
    bbox = figure_box{};
}

void ps_end_page(bool main_window) {
    if (ps_rotation_seen) {
        pemu_warning("Raw Postscript commands on page %d may be rendered incorrectly.", current_page + 1);
        ps_rotation_seen = false;
    }
    // Must come before the list is emptied below.
    if (main_window && resource.postscript != 1)
        display_bboxes();
    clear_bboxes();
}
