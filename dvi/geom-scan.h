// Walking the commands of a page without drawing: the box of every glyph and
// rule and the text of every special go to callbacks (geometric scans), or
// every character with its place to the text extraction (text scans). A
// scan may run while the drawing of a page is suspended, and leaves the
// drawing's reading state as it found it.
//
// Positions are unshrunk pixels (shrink factor 1) from the top left corner
// of the page; registers are in 1/65536 pixel.
#ifndef PEMU_DVI_GEOM_SCAN_H
#define PEMU_DVI_GEOM_SCAN_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "dvi/draw-state.h"
#include "dvi/fonts.h"

struct geom_scan_info {
    // Set for geometric scans, none for text scans.
    void (*special_cb)(geom_scan_info *info, const char *text, size_t length) = nullptr;
    void *data = nullptr; // geometric scans: a geom_box_info; text scans: a w_info
};

struct geom_box_info {
    // Corners inclusive.
    void (*box_cb)(geom_scan_info *info, int left, int top, int right, int bottom) = nullptr;
    void *data = nullptr;
};

// Thrown by a callback (through geom_scan_stop) to end the scan at once;
// geom_scan catches it and restores the reading state.
struct geom_scan_done {};
[[noreturn]] void geom_scan_stop();

// A character's advance in register units, 0 when nothing is set.
using geom_do_char_proc = long (*)(FILE *fp, geom_scan_info *info, uint32_t code);
long geom_do_char(FILE *fp, geom_scan_info *info, uint32_t code);
long text_do_char(FILE *fp, geom_scan_info *info, uint32_t code);

// Scans page (0-based) of the open file.
void geom_scan(geom_do_char_proc do_char, FILE *fp, geom_scan_info *info, int page);
// The interpreter loop from the current input position to the end of the
// page or of the running macro; conv is the DVI-unit factor (of the virtual
// font inside a macro). Callers that position the input themselves bracket
// it with the reading-state pair below and start from geom_scan_base_frame.
void geom_scan_part(geom_do_char_proc do_char, FILE *fp, geom_scan_info *info, dvi_frame *base, double conv);
dvi_frame *geom_scan_base_frame();
// Height and width in register units.
void geom_do_rule(geom_scan_info *info, int32_t height, int32_t width);

// What a page walk needs to put back for a drawing it interrupts.
struct dvi_reading_state {
    draw_state state;
    uint32_t max_char = 0;
    size_t macro_overrun = 0;
    bool drawing = false; // a page was being drawn: position is where it reads on
    long position = 0;
};
dvi_reading_state save_dvi_reading_state(FILE *fp);
void restore_dvi_reading_state(FILE *fp, const dvi_reading_state &saved);

// Plug-ins from the font formats and the specials; none while absent.
struct geom_scan_hooks {
    // Type 1 fonts: their set-char routine, and their glyph of a code in the
    // current font (status 0, or -1 / -2 when the font fell back to its
    // pixel version / to blank characters).
    set_char_proc t1_set_char = nullptr;
    glyph *(*load_t1_glyph)(uint32_t code, int *status, bool without_color_update) = nullptr;
    // A figure special's box, reported through the box callback when
    // figures are not rendered.
    void (*prescan_figure_bbox)(geom_scan_info *info, const char *text, size_t length) = nullptr;
};
extern geom_scan_hooks geom_hooks;

#endif
