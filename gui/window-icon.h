// The top-level window's icon, title and icon name.
#ifndef PEMU_GUI_WINDOW_ICON_H
#define PEMU_GUI_WINDOW_ICON_H

#include <X11/Intrinsic.h>

#include <string>
#include <vector>

// The XPM text of the icon picture of that size (48, 32 or 16 pixels; any
// other size gives the 32-pixel one): header, palette (None first), rows.
std::vector<std::string> window_icon_xpm(int size);

// The picture size for the max_height of the window manager's first icon
// size; without a list (max_height < 0) the 32-pixel picture.
int window_icon_size(int max_height);

// Gives the shell its icon (in the window manager's preferred size, made
// once per run), its title and its icon name. The shell must be realised.
void set_icon_and_title(Widget shell, const std::string &title, const std::string &icon_name);

#endif
