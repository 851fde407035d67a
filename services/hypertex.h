// Hyperlinks and anchors in specials ("html:" and the hyperref PostScript
// forms). Recognised now; links are not made from them yet.
#ifndef PEMU_SERVICES_HYPERTEX_H
#define PEMU_SERVICES_HYPERTEX_H

#include <cstddef>

// While drawing: the text from the link keyword on, and the bytes of the
// special that remain from there.
void htex_special_hook(const char *text, size_t length);
// In the prescan; info is the prescan's record of the page.
void htex_prescan_special(const char *text, void *info);

#endif
