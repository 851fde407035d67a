// The paper size: from a paper name of the paper table or from a width and a
// height joined by "x".
#ifndef PEMU_DVI_PAPER_SIZE_H
#define PEMU_DVI_PAPER_SIZE_H

#include <cstddef>
#include <string>

// Sets the paper size from the text; false (size unchanged) when the text
// is no paper name and no pair of dimensions. A leading "+" forces the size.
bool set_paper_type(const char *text);
// The paper size in unshrunk pixels.
int paper_width();
int paper_height();
// Set by a "+" paper text: the user's paper size wins over paper-size
// specials. Lasts for the process.
extern bool paper_forced;

// The document holds a paper-size special (drawn or prescanned); cleared
// when a file is opened.
extern bool papersize_seen;
void reset_papersize_special();
bool have_papersize_special();

// The paper table: name and size pairs, an empty name between groups.
const char **get_paper_types();
size_t get_paper_types_count();
// "Possible paper types are:" and the paper names, as warnings show them.
std::string paper_types_list();
// A TeX dimension ("1.5in", "-3mm", ...; no unit means cm) in pixels at
// resource pixelsPerInch.
int dimen_to_pixels(const char *text, bool allow_negative);

#endif
