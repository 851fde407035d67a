// The DVI interpreter: drawing a page, the drawing primitives, the
// set-char routines, and the prescan of the pages before the current one.
#ifndef PEMU_DVI_DVI_DRAW_H
#define PEMU_DVI_DVI_DRAW_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "dvi/bitmap.h"
#include "dvi/dvi-buffer.h"
#include "dvi/draw-state.h"
#include "dvi/draw-target.h"
#include "dvi/prescan.h"

// Virtual-font macros that set characters of virtual fonts nest at most this
// deep; deeper nesting (a font that calls itself) is a font error.
inline constexpr int MAX_VF_NESTING = 32;
// The deepest DVI stack a page may build: the postamble's stack depth is a
// 16-bit number, so no DVI file needs more.
inline constexpr int MAX_DVI_STACK_DEPTH = 65535;

// Draws the current page into current_win (set up by the caller).
void draw_page();

// Reports a format error of page through drawing_loop.page_error (standard
// error without it); the first one of each page since the file was loaded
// counts as first.
void report_page_error(int page, const dvi_page_error &e);
// Forgets which pages' format errors were reported (see drawing_loop).
void forget_page_errors();

// Executes DVI commands from the bytes in hand until EOP or a pause.
void draw_part(FILE *fp, dvi_frame *base, double conv);
// Fatal when macros already nest MAX_VF_NESTING deep.
void check_vf_nesting(int nesting, const font *vf);
// A character of a virtual font: currinf reads its macro, with the
// virtual font's font numbers and fresh w, x, y, z; leave() puts back the
// state the macro interrupted.
struct vf_macro_call {
    draw_state saved;
    uint32_t saved_max_char;
    size_t saved_overrun;
    vf_macro_call(font *vf, const uint8_t *start, const uint8_t *end);
    void leave();
};

// PUSH and POP on a stack of frames from base; frames are made on first
// use and kept for the next page.
void dvi_push(dvi_frame *&top, int &depth);
void dvi_pop(dvi_frame *&top, int &depth, const dvi_frame *base);
// The movement commands (RIGHT, W, X, DOWN, Y, Z: opcodes 143 to 170) on
// currinf, the pixel row at shrink factor s.
void dvi_move(unsigned op, FILE *fp, double conv, int s);
// Prescans the pages up to the current one.
void prescan(FILE *fp);

using special_callback = bool (*)(char *text, size_t length, void *data);
// Reads the commands of a page, handing each special to cb; true when cb
// returned true and stop_on_hit is set.
bool spcl_scan(special_callback cb, void *data, bool stop_on_hit, FILE *fp);

void change_font(unsigned long n);

long set_char(uint32_t code);
// Reads the raster of a glyph whose file offset is known.
void read_glyph_bitmap(font *f, uint32_t code);
long load_n_set_char(uint32_t code);
long set_vf_char(uint32_t code);
long set_empty_char(uint32_t code);
long set_no_char(uint32_t code);

// Drawing primitives, in page pixels at the current shrink factor.
void put_rule(int x, int y, int w, int h);
// The steps every primitive takes first for a w × h object at page (x, y):
// its place in an open link noted, then, unless it misses the area being
// redrawn (false), the drawing step counted (which may give the page up).
bool begin_primitive(int x, int y, int w, int h);
void put_border(int x, int y, int w, int h, border_kind kind); // window pixels
// A one-pixel line in the rule colour, both ends included (line graphics):
// skipped when both ends lie beyond the same edge of the redraw region.
void put_line(int x1, int y1, int x2, int y2);
// One pixel in the rule colour, when it lies in the redraw region.
void put_point(int x, int y);

extern bool drawing_magnifier; // draw_page draws into the magnifier window

// Drawn over each page that draw_page draws into the main window (the
// frame of a forward search); none while unset.
extern void (*draw_page_overlay)();

// The event loop's side of drawing, filled in at start-up: step counts one
// drawing step and polls when the counter runs out (throwing draw_abort when
// the page is given up); poll serves what is pending and returns the event
// flags of the mask. Unset, and always without a display, drawing never
// polls. offscreen_step stands in for step when drawing into memory: tests
// use it to act in the middle of a page.
struct drawing_loop_procedures {
    void (*step)() = nullptr;
    unsigned (*poll)(unsigned mask) = nullptr;
    void (*offscreen_step)() = nullptr;
    // While set, a format error met while a page is drawn or prescanned ends
    // only that page, and this reports it (first: the first time for that
    // page since the file was loaded). Unset, the error ends the program.
    void (*page_error)(int page, const std::string &message, bool first) = nullptr;
};
extern drawing_loop_procedures drawing_loop;

// The search's highlight of a match: taken off the page before it is
// drawn and put back over it afterwards. Unset without the search.
struct page_highlight_procedures {
    bool (*on_page)(int page) = nullptr;
    void (*erase)() = nullptr;
    void (*redraw)() = nullptr;
};
extern page_highlight_procedures highlight_procs;

// The text selection rectangle, drawn by inverting the page window: taken
// off before that window is drawn and inverted again afterwards. Unset
// without a selection.
struct page_selection_procedures {
    void (*erase)() = nullptr;
    void (*redraw)() = nullptr;
};
extern page_selection_procedures selection_procs;

#endif
