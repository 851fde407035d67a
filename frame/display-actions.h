// The display settings that actions, start-up and the preferences share.
#ifndef PEMU_FRAME_DISPLAY_ACTIONS_H
#define PEMU_FRAME_DISPLAY_ACTIONS_H

// The page window's shrink factor, and the resource too with set_resource.
void set_shrink_factor(int n, bool set_resource);
// The smallest factor at which the page fits the window both ways.
int compute_fit_shrink();
// The fit for a page of unshrunk size page_w x page_h in a window whose
// width is window_w and whose clip window is window_h high.
int fit_shrink(int page_w, int page_h, int window_w, int window_h);
// Density (greyscaling) or its stand-in without greyscaling.
void set_density(double value, bool force, bool update_current);
void toggle_color_specials(bool update_current);
// Shows or hides the part of the window of one expertMode bit as
// expertMode says.
void show_window_part(int bit);

#endif
