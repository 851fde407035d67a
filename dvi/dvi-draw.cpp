// The DVI interpreter.
#include "dvi/dvi-draw.h"

#include "dvi/page-index.h"

int scanned_page = -1;

void draw_page() {}

void prescan(FILE *) { scanned_page = total_pages; }
