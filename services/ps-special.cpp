// PostScript specials: nothing is drawn for them yet.
#include "services/ps-special.h"

void ps_special(char *) {}
void epsf_special(char *) {}
void quote_special(char *) {}
void header_special(char *) {}
void literal_header_special(char *) {}
