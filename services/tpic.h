// tpic graphics: paths, arcs, splines and shading given by two-letter
// specials. Recognised now; nothing is drawn for them yet.
#ifndef PEMU_SERVICES_TPIC_H
#define PEMU_SERVICES_TPIC_H

extern int path_len; // points of the path being collected

void set_pen_size(char *text);             // "pn"
void flush_path(char *text);               // "fp"
void flush_dashed(char *text, bool dotted); // "da", "dt"
void add_path(char *text);                 // "pa"
void arc_special(char *text, bool invisible); // "ar", "ia"
void flush_spline(char *text);             // "sp"
void shade_special(char *text);            // "sh"
void whiten_special(char *text);           // "wh"
void blacken_special(char *text);          // "bk"

#endif
