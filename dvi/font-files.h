// The files of pixel fonts stay open while the fonts are in use, within the
// descriptor limit: each is registered as a file that may be closed when
// descriptors run out, and reopened when one of its glyphs is needed.
#ifndef PEMU_DVI_FONT_FILES_H
#define PEMU_DVI_FONT_FILES_H

#include <cstdio>
#include <string>

struct font;

// Gives the font its open file and registers it.
void attach_font_file(font *f, FILE *fp, const std::string &path);
// Reopens a font file that was closed to make room; failure is fatal.
void reopen_font_file(font *f);
// Closes the font's file, if open, and unregisters it.
void release_font_file(font *f);

#endif
