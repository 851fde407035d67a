// What the interpreter draws into. Coordinates are window pixels (the page
// position less the window's base); the interpreter has already clipped
// each object against the area being redrawn, counted the drawing step and
// dropped what lies outside.
#ifndef PEMU_DVI_DRAW_TARGET_H
#define PEMU_DVI_DRAW_TARGET_H

#include "base/globals.h"
#include "dvi/bitmap.h"
#include "dvi/grey-image.h"

enum class border_kind { highlight };

class draw_target {
public:
    virtual ~draw_target() = default;
    // Drawing goes through the contexts that the colour machinery last set
    // (glyph_gcs of dvi/color-change.h).
    // A filled rectangle in the rule colour; w and h are at least 1.
    virtual void fill_rule(int x, int y, int w, int h) = 0;
    // A 1-bit glyph raster through the glyph contexts: set bits take a
    // context's foreground, clear bits its background (which the raster
    // functions other than copy make leave the window alone).
    virtual void put_bitmap(const bitmap &bm, int x, int y) = 0;
    // A greyscale glyph image through the glyph contexts: its first buffer
    // with the first, the second buffer with the second context.
    virtual void put_grey_image(const grey_image &img, int x, int y) = 0;
    // The outline of a w × h rectangle.
    virtual void draw_border(int x, int y, int w, int h, border_kind kind) = 0;
    // A one-pixel line in the highlight colour, both ends included (the
    // frames of rotated figures). The default plots it through draw_border.
    virtual void draw_line(int x1, int y1, int x2, int y2);
    // A one-pixel line in the rule colour, both ends included, with the
    // pixels of an X line of width 0 (line graphics); and one pixel in the
    // rule colour. The defaults plot them through fill_rule.
    virtual void draw_rule_line(int x1, int y1, int x2, int y2);
    virtual void draw_rule_point(int x, int y) { fill_rule(x, y, 1, 1); }
    // Restricts drawing to a rectangle (window pixels, max exclusive) while a
    // page is drawn into the main window, and lifts the restriction.
    virtual void set_clip(const redraw_box &box) = 0;
    virtual void clear_clip() = 0;
    // A drawing pass over box (window pixels, max exclusive) begins; the
    // page frame comes first.
    virtual void begin_pass(const redraw_box &) {}
    // What the pass has drawn so far reaches the window; the rest of the
    // pass draws straight into it. Also the end of every pass.
    virtual void flush() {}
    // The page window was cleared to a new background while a pass runs.
    virtual void window_cleared(unsigned long) {}
    // Glyph rasters handed to put_bitmap may go away: a target that keeps
    // them for later draws what it holds now.
    virtual void release_rasters() {}
};

// The target that draw_page draws into: the X window of current_win unless
// a caller (the off-screen renderer) has put another one in place.
draw_target &page_target();
void set_page_target(draw_target *t); // none: back to the X window

// Before glyph rasters are dropped or remade (a font reloaded or freed, the
// shrunk forms reset): the page target draws what it keeps of them.
inline void release_page_rasters() { page_target().release_rasters(); }

// Called before anything else (ghostscript, a figure, a mark) draws into the
// page window while a page may be drawn: it then finds the page as drawn so
// far, and what the page draws later goes on top of what it drew.
void hand_over_page_window();

// Something other than a drawing pass drew into or cleared the window win
// (an X window id): in the w × h box at (x, y), a width or height of 0
// reaching the window's edge as XClearArea takes it, or anywhere. The next
// pass there puts that part, or all that it composed, however little of the
// page changed.
void window_drawn_over(unsigned long win, int x, int y, unsigned w, unsigned h);
void window_drawn_over(unsigned long win);
// Clears all of the page window, when there is one, and says so.
void clear_whole_page_window();

// Clears the rectangle of the record's window and queues it for a redraw.
void clear_and_expose(win_rec &w, int x, int y, unsigned width, unsigned height);

// The page window is to show its page afresh (a new page, a new
// background): cleared to its background, where the next pass composes by
// that pass itself.
void clear_window_for_page();

#endif
