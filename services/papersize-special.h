// The paper-size special: "papersize=width,height", optionally "*" first
// to scale by the document's magnification.
#ifndef PEMU_SERVICES_PAPERSIZE_SPECIAL_H
#define PEMU_SERVICES_PAPERSIZE_SPECIAL_H

// The value after "papersize" and its "=": sets the size of the page being
// prescanned, which the pages after it inherit.
void papersize_special(const char *value);
// One dimension at *p in pixels; *p moves past what was read.
int parse_papersize_dimen(const char **p);

#endif
