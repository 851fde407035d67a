// tpic graphics: a path of points collected by "pa" specials and drawn as
// connected lines, dashes, dots or a spline; arcs and ellipses. Coordinates
// are milli-inches from the DVI position where each command comes; lines
// are one pixel wide, in the current foreground colour.
#ifndef PEMU_SERVICES_TPIC_H
#define PEMU_SERVICES_TPIC_H

extern int path_len; // points of the path being collected

// The ways a closed path may be filled; none is drawn.
enum class tpic_fill { none, shade, whiten, blacken };
extern tpic_fill fill_mode;

// Each takes the text of its special after the two letters.
void set_pen_size(char *text);                // "pn"
void flush_path(char *text);                  // "fp"
void flush_dashed(char *text, bool dotted);   // "da", "dt"
void add_path(char *text);                    // "pa"
void arc_special(char *text, bool invisible); // "ar", "ia"
void flush_spline(char *text);                // "sp"
void shade_special(char *text);               // "sh"
void whiten_special(char *text);              // "wh"
void blacken_special(char *text);             // "bk"

// A page drawing begins: a path and fill mode left by a drawing that was
// given up, or by a page that never drew its path, are dropped.
void tpic_begin_page();

#endif
