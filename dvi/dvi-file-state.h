// The open DVI file as the loader's own files share it: the handle of the
// file itself, what its status said, and the temporary copy.
#ifndef PEMU_DVI_DVI_FILE_STATE_H
#define PEMU_DVI_DVI_FILE_STATE_H

#include <sys/stat.h>

#include <cstdio>

#include "base/globals.h"
#include "dvi/dvi-init.h"

// The DVI file itself, opened by file_exists_p; null while a change is being
// waited out or after a failed load.
extern FILE *m_dvi_fp;
// The status file_exists_p read when it opened m_dvi_fp.
extern struct stat m_dvi_stat;

file_stamp stamp_of(const struct stat &st);
// The stamp of the file of that name now; empty when it cannot be read.
file_stamp current_stamp(const char *path);

// Opens path for reading as a DVI file must be: not a directory, not empty.
// Null with the error code (and the reason kept for dvi_error_text) otherwise.
FILE *open_dvi_candidate(const char *path, dvi_error_code *err, struct stat *st);
// The system's reason for the last failed open_dvi_candidate.
extern int dvi_open_errno;

// The temporary copy: in use while the tempFile resource is on and making it
// never failed.
bool temp_copy_in_use();
// Copies source into the copy (made on the first call) and returns the copy's
// stream, rewound; null when the copy failed, which switches it off.
FILE *make_temp_copy(FILE *source);

// The document's fonts from a postamble (the font code's part of loading).
bool define_document_fonts(const dvi_header &h, bool load_fonts, dvi_error_code *err);

#endif
