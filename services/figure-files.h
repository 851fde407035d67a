// Figure and header files: finding them, decompressing them, running the
// command of a shell special, and the cache of the temporary files made.
#ifndef PEMU_SERVICES_FIGURE_FILES_H
#define PEMU_SERVICES_FIGURE_FILES_H

#include <cstdio>
#include <string>

// File kinds as kpathsea numbers them.
enum figure_kind : int { KIND_FIGURE = 25, KIND_HEADER = 30, KIND_TYPE1 = 32, KIND_ENCODING = 44 };

// Runs a figure or header file through the drawfile slot of psp.
void draw_file(const char *name, int kind);

struct figure_rec {
    int page = -1;          // page made for; -1 for headers
    std::string name;       // as the special writes it (a figure: its found path)
    std::string temp_name;
    bool running = false;   // its shell command or decompressor has not ended yet
    bool dropped = false;   // left the cache while the command ran
    bool failed = false;    // could not be made (too large): its box is drawn instead
};

// The record for name: found (its temporary file opened into *fp, unless
// it failed), or a new one whose temporary file is open as *fd (*fp null);
// null on failure or while its command still runs.
figure_rec *figure_cache_lookup(const std::string &name, int kind, FILE **fp, int *fd);
// Deletes every temporary file and drops the records.
void clear_figure_cache();
// Another file was opened: no record belongs to a page of it.
void figure_cache_new_file();
// Deletes the temporary files, keeping the records (program end).
void remove_figure_cache_files();
size_t figure_cache_size();

// What asks the user to enable shell specials; the window layer installs
// it. enable is called when the user chooses "Enable".
struct shell_special_procedures {
    void (*ask)(const std::string &text, const char *help, void (*enable)()) = nullptr;
};
extern shell_special_procedures shell_special_procs;

// Shell specials are allowed for the document shown (the allowShell
// resource, or the user's choice for this document).
bool shell_specials_allowed();

#endif
