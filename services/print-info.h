// A print or save job and its files: what the dialogs fill in and the
// printing unit and the DVI writer carry out.
#ifndef PEMU_SERVICES_PRINT_INFO_H
#define PEMU_SERVICES_PRINT_INFO_H

#include <cstdio>
#include <string>

#include "services/string-stack.h"

struct file_slot {
    FILE *fp = nullptr;
    std::string name;
};

struct file_info {
    file_slot dvi_in;  // the document shown
    file_slot dvi_tmp; // the selected pages, for dvips or a DVI save
    file_slot dvi_out; // saved DVI
    file_slot ps_out;  // printed or saved PostScript; a PDF job's temporary PostScript
    file_slot pdf_out;
    file_slot txt_out;
};

struct print_info;
// Null takes every page.
using page_selector = bool (*)(const print_info *job, int page);

struct print_info {
    int act = 0;          // 0 print, 1 save
    int from = 0, to = 0; // page indices of a range, both included
    file_info *finfo = nullptr;
    page_selector selector = nullptr;
    string_stack referenced_files;
    int dvi_error = 0;    // a dvi_error_code; 0 none
    int dvi_errno = 0;    // the system's reason when writing the new file failed
};

// The selectors the dialogs choose from.
bool page_in_range(const print_info *job, int page);
bool page_is_marked(const print_info *job, int page);

// What went wrong while writing the selected pages: the system's reason for
// a failed write, else the DVI error's text.
std::string dvi_writer_error_text(const print_info &job);

#endif
