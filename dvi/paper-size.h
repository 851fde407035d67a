// The paper size: from a paper name of the paper table or from a width and a
// height joined by "x".
#ifndef PEMU_DVI_PAPER_SIZE_H
#define PEMU_DVI_PAPER_SIZE_H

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

#endif
