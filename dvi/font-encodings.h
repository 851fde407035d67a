// The characters of the usual TeX font encodings by font position, chosen
// by the beginning of the font's name, for the text of pixel fonts.
#ifndef PEMU_DVI_FONT_ENCODINGS_H
#define PEMU_DVI_FONT_ENCODINGS_H

#include <array>
#include <cstdint>
#include <string>

// The code point at a position of the named font; 0 for none, or when a
// short text stands for the glyph instead (put into *replacement). A name
// ending in 8r gives TeX Base 1; a font no name rule covers is taken as
// Cork, with one warning per font name.
uint32_t guess_encoding(uint32_t position, const char *font_name, std::string *replacement);

// The tables guess_encoding chooses from, 0 for an empty position.
enum class font_encoding { oms, oml, omx, ot1tt, ot1, t2a, t1, ts1, yfrak };
const std::array<uint32_t, 256> &encoding_table(font_encoding e);

#endif
