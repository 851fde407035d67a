// The configuration file pemu.cfg: the font maps to read ("dvipsmap file")
// and named encodings ("enc name word file").
#ifndef PEMU_DVI_PEMU_CFG_H
#define PEMU_DVI_PEMU_CFG_H

#include <cstdio>

// Reads the file (none: "pemu.cfg") found along the search path; when it
// names no map file that could be read, Type 1 rendering is switched off.
void read_config_file(const char *name);
// Reads configuration lines from an open file; true when at least one map
// file was read.
bool read_config_lines(FILE *fp, const char *path);

#endif
