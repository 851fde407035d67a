// The arguments of a "psfile=" special: the file name and the keywords
// whose numbers give the figure's size.
#ifndef PEMU_SERVICES_PSFILE_ARGS_H
#define PEMU_SERVICES_PSFILE_ARGS_H

#include <string>

enum psfile_key : int { KEY_LLX = 1, KEY_LLY, KEY_URX, KEY_URY, KEY_RWI, KEY_RHI };

struct psfile_args {
    char *name = nullptr; // in the special's text, terminated in place
    double value[7] = {};
    bool present[7] = {};
};

// Reads the value after "psfile=" (written into: the name is terminated).
// With text, builds the figure's PostScript from "@beginspecial" to
// " @setspecial\n"; with warn, unknown keys are warned about.
void parse_psfile(char *value, psfile_args *args, std::string *text, bool warn);
// The figure's size in big points from rwi/rhi and the corners; false when
// they give none (too few of them, or a zero extent to divide by).
bool psfile_size(const psfile_args &args, double *w, double *h);

// Sets the current box's angle from a "neg rotate" in text; true when the
// text rotates or scales.
bool find_rotation(const char *text);

// What a geometric scan gets: a box in its units (x in pixels at shrink 1,
// y its pixel row): left, top, right, bottom.
using figure_box_proc = void (*)(void *scan, long x1, long y1, long x2, long y2);
// The special procedure of the scans: reports the figure box of a psfile
// or "ps::[begin]" special at (x, y) to proc.
void prescan_figure_bbox(void *scan, figure_box_proc proc, const char *text, long x, long y);

#endif
