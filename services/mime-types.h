// MIME types of file names and addresses, from their extensions and the
// mime.types tables.
#ifndef PEMU_SERVICES_MIME_TYPES_H
#define PEMU_SERVICES_MIME_TYPES_H

#include <cstdio>
#include <string>
#include <vector>

struct mime_map_entry {
    std::string type;       // "text/html"
    std::string extensions; // without dots, separated by blanks
};

// Rows in file order; read on first use from EXTENSIONMAPS (or the default
// list), else the built-in rows.
extern std::vector<mime_map_entry> mime_map;

void read_mime_types_file(FILE *fp, const char *name);
void init_mime_map();

// The type for a name: unknownMimeSuffix for a directory or an unknown
// extension, noMimeSuffix for a name without one. Never null; the text
// lives as long as the tables.
const char *figure_mime_type(const char *name);

// Both tables are read again on their next use (for tests).
void forget_mime_tables();

#endif
