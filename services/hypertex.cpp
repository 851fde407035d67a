// Hyperlinks: nothing is made of them yet.
#include "services/hypertex.h"

void htex_special_hook(const char *, size_t) {}
void htex_prescan_special(const char *, void *) {}
