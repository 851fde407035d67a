// TeX font metric files: the design size, the character widths and the
// space parameter, for fonts drawn from outlines; the x-height for the
// text selection.
#ifndef PEMU_DVI_TFM_H
#define PEMU_DVI_TFM_H

// Reads the metrics of font name (without suffix): the design size and the
// 256 widths as fix_words (0 for codes without a character), and fontdimen
// 2. A font without a usable metric file gets those of cmr10, with
// tfm_fallback_flag at 1. False when cmr10's are missing too.
bool tfmload(const char *name, long *design, long *widths /* 256 entries */, long *fontdimen2);

// The x-height (fontdimen 5, a fix_word of the design size) of font name's
// own metric file; false without one or without a positive x-height.
bool tfm_x_height(const char *name, long *x_height);

// 0 at the start of every tfmload call, 1 when cmr10.tfm stood in; the
// caller sets 2 once it has told the user.
extern int tfm_fallback_flag;

#endif
