// Open font files within the process's descriptor limit: the least
// recently used font file is closed when descriptors run out, and reopened
// when one of its glyphs is needed again.
#ifndef PEMU_DVI_FONT_FILES_H
#define PEMU_DVI_FONT_FILES_H

#include <cstdio>
#include <string>

struct font;

// Opens a font file for reading; out of descriptors, closes the least
// recently used font file and tries once more (a second failure for lack of
// descriptors is fatal). Other failures return none.
FILE *open_font_file(const std::string &path);
// Reopens a font file that close_lru_font_file closed; failure is fatal.
void reopen_font_file(font *f);
// Closes the open font file used longest ago; false when none is open.
bool close_lru_font_file();

#endif
