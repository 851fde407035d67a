// The file lists and the line reader shared by the mime.types and mailcap
// tables.
#ifndef PEMU_SERVICES_MIME_FILES_H
#define PEMU_SERVICES_MIME_FILES_H

#include <cstdio>
#include <string>

// Appends the rows of one open file (named name) to its table.
using table_file_reader = void (*)(FILE *fp, const char *name);

// Reads every file of the ":"-separated list in the environment variable,
// or of default_list when it is unset; missing and unreadable files are
// passed over. True when any file was opened.
bool read_path_list(const char *variable, const char *default_list, table_file_reader reader);

// A list element with "$HOME" or "~" at its start expanded; one that cannot
// be expanded is warned about and stays as it is.
std::string maybe_expand_homedir(const std::string &element);

// One logical line: trailing white space dropped, a final backslash joining
// the next physical line on. line_no counts the physical lines read. False
// at the end of the file.
bool read_continued_line(const char *name, FILE *fp, std::string &line, int &line_no);

// The next logical line that is neither empty nor a "#" comment; start is
// where its text begins behind the leading white space.
bool read_table_line(const char *name, FILE *fp, std::string &line, int &line_no, size_t &start);

#endif
