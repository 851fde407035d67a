// The DVI interpreter: drawing a page, and the prescan of the pages before
// the current one.
#ifndef PEMU_DVI_DVI_DRAW_H
#define PEMU_DVI_DVI_DRAW_H

#include <cstdio>

extern int scanned_page; // last page the prescan has seen; -1 before the first

void draw_page();
void prescan(FILE *fp);

#endif
