// Saving the pages a job selects as plain text.
#ifndef PEMU_SERVICES_TEXT_EXPORT_H
#define PEMU_SERVICES_TEXT_EXPORT_H

#include <cstdio>

#include "dvi/page-text.h"
#include "services/print-info.h"

// Writes the text of the job's pages into its txt_out file: format 3
// ISO-8859-1, 4 UTF-8. False (after a popup when the file cannot be opened)
// when the file could not be written in full.
bool save_text_to_file(int format, print_info &job);

// A page's text from byte start, in the format of save_text_to_file.
void write_page_text(const w_info &record, size_t start, FILE *fp, int format);

#endif
