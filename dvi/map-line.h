// One line of a dvips font map, and the PostScript instructions of its
// quoted parts that change the shape of a font.
#ifndef PEMU_DVI_MAP_LINE_H
#define PEMU_DVI_MAP_LINE_H

#include <cstddef>
#include <string>

// The quoted parts of a line, joined, hold at most this many characters.
inline constexpr size_t MAP_PS_TEXT_MAX = 499;

struct map_line {
    std::string tex_name;  // empty: the line maps no font
    std::string enc_file;  // "<[name", or "<name.enc"
    std::string font_file; // any other "<name"
    std::string ps_text;   // the quoted parts, joined by one blank
};

// Whether a line is a comment: an empty line, one that starts with a control
// character, "*", "#", ";" or "%".
bool map_comment_line(const char *line);
// Splits a line (a C string) into its parts; false when it names no TeX font.
bool parse_map_line(const char *line, map_line *out);

// The extension (times 1000) and slant (times 10000) that "x ExtendFont"
// and "x SlantFont" in the PostScript text ask for; the last of each counts.
// An instruction without a usable number before it changes nothing.
void map_extend_slant(const std::string &ps_text, int *extend, int *slant);

#endif
