// Debug traces of the interpreter (category dvi) and of glyphs (bitmap).
#ifndef PEMU_DVI_DVI_TRACE_H
#define PEMU_DVI_DVI_TRACE_H

#include <cstdint>

#include "dvi/bitmap.h"
#include "dvi/fonts.h"

void print_dvi(unsigned op);
void print_char(uint32_t code, const glyph &g);
void print_bitmap(const bitmap &bm);

#endif
