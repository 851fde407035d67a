// Writing the pages a job selects as a new DVI file that prints and shows
// like those pages did in the whole document: with the fonts they use, the
// headers of the pages before them, the paper size in force, and the
// colours and anchors open where each began.
#ifndef PEMU_SERVICES_DVI_WRITER_H
#define PEMU_SERVICES_DVI_WRITER_H

#include "services/print-info.h"

// Writes the selected pages of the job's dvi_in stream (positioned at its
// postamble) into its dvi_tmp stream. Sets the job's DVI error (0 when the
// whole file was written and flushed) and fills its referenced files with
// the figure files the written pages name.
void select_pages(print_info &job);

#endif
