// tpic graphics: nothing is drawn for them yet.
#include "services/tpic.h"

int path_len = 0;

void set_pen_size(char *) {}
void flush_path(char *) {}
void flush_dashed(char *, bool) {}
void add_path(char *) {}
void arc_special(char *, bool) {}
void flush_spline(char *) {}
void shade_special(char *) {}
void whiten_special(char *) {}
void blacken_special(char *) {}
