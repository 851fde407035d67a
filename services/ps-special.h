// PostScript specials: literal code ("ps:"), figure files ("psfile="), the
// quote special and the headers ("header=", "!"). Recognised now; what they
// draw comes with the PostScript renderer.
#ifndef PEMU_SERVICES_PS_SPECIAL_H
#define PEMU_SERVICES_PS_SPECIAL_H

void ps_special(char *text);             // after "ps:"
void epsf_special(char *value);          // after "psfile="
void quote_special(char *text);          // from the opening double quote
void header_special(char *value);        // after "header=", prescan only
void literal_header_special(char *text); // after "!", prescan only

#endif
