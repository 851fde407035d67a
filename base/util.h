// File access: opening files within the descriptor limit, the files that
// may be closed to make room, file search, temporary files, copying, path
// canonicalisation and big-endian integers.
#ifndef PEMU_BASE_UTIL_H
#define PEMU_BASE_UTIL_H

#include <kpathsea/types.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

// ---- Files that may be closed when descriptors run out ----
//
// The viewer keeps many font files open at once. Each of them is registered
// here with the time it was last used; when a file cannot be opened for lack
// of descriptors, close_a_file closes the one used longest ago, and its
// owner reopens it (reopen_closable_file) when it needs it again.

// Stamps of the least-recently-used counter; wide enough never to wrap.
using lru_stamp = uint64_t;

// The next value of the program-wide counter (incremented before each use).
lru_stamp next_lru_stamp();

struct closable_file {
    std::string path;                       // what reopen_closable_file opens
    FILE *fp = nullptr;                     // null while closed
    lru_stamp stamp = 0;                    // last use; the smallest is closed first
    void (*on_close)(closable_file *) = nullptr; // told after close_a_file closed it
    void *owner = nullptr;                  // for on_close
};

// Records are owned by the caller and must stay registered no longer than
// they live. Of two files with the same stamp, the one registered first is
// closed first.
void register_closable_file(closable_file *cf);
void unregister_closable_file(closable_file *cf);

// Marks the file as used now.
void touch_closable_file(closable_file *cf);

// Opens cf->path for reading again when close_a_file has closed it (a lack
// of descriptors after a retry is fatal). False when it cannot be opened.
bool reopen_closable_file(closable_file *cf);

// Closes the open registered file with the smallest stamp and clears its
// handle. Fatal when none is open.
void close_a_file();

// ---- Opening within the descriptor limit ----
//
// When the process is out of descriptors (EMFILE, ENFILE) each wrapper
// closes a registered file and tries once more. Everything they open is
// close-on-exec, so that no child inherits it.

FILE *try_fopen(const char *path, const char *mode);
FILE *try_fdopen(int fd, const char *mode);
int try_open(const char *path, int flags);
int try_open_mode(const char *path, int flags, mode_t mode);
// As try_fopen; a second failure for lack of descriptors is fatal.
FILE *try_fopen_or_exit(const char *path, const char *mode);
// ---- Files that a document, a link, a request or the preferences name ----
//
// Such a name may be a pipe or a device: opened without waiting, a file is
// kept only when it is a regular file. Anything else is closed again with
// the warning "\"NAME\" is not a regular file" and errno not_regular_errno
// (a directory: no warning, EISDIR), so that a pipe that nobody writes can
// never hold the viewer. Running out of descriptors is fatal, as with
// try_fopen_or_exit.
inline constexpr int not_regular_errno = 4096; // no system error has this number
int open_regular_file(const char *path, int flags);
FILE *fopen_regular_file(const char *path, const char *mode);
// The reason for a message: "not a regular file" for not_regular_errno,
// else the system's text.
const char *file_error_text(int err);

// pipe(), closing registered files for as long as descriptors are lacking.
int xpipe(int fd[2]);

// Makes the descriptor close-on-exec and, when asked, non-blocking (for the
// viewer's ends of pipes, and the X connection).
void prep_fd(int fd, bool make_nonblocking);

// ---- Finding files ----

// An absolute name when it exists; else the name in the DVI file's
// directory, in the current directory, then through kpathsea (for the name
// and for it in the DVI file's directory). status gets the found file's
// status.
std::optional<std::string> find_file(const char *name, struct stat *status, kpse_file_format_type format);

// "~" or "~/..." with the home directory put in, "~user/..." with that
// user's; none when the user is unknown or "~user" has no "/".
std::optional<std::string> expand_homedir(const char *path);

// The canonical absolute path: the directory part resolved, and the last
// component too when it is a directory; the last component need not exist.
// None (errno set) when the directory part cannot be resolved.
std::optional<std::string> my_realpath(std::string_view path);

// Sets globals.dvi_name and the DVI file's directory: from a name as the user
// gave it ("file:" address, without ".dvi", relative), or from one that is
// already absolute.
void set_dvi_name_expand(const char *name);
void set_dvi_name(std::string expanded_name);

// ---- Temporary files and copying ----

// TMPDIR when it is a writable directory, else /tmp (without a trailing "/").
std::string temp_directory();
// The template of the name of the process's temporary folder: the
// directory, then "/pemu-XXXXXX".
std::string temp_file_template();

// Creates a temporary file readable and writable by the owner only, in a
// folder of this process's own (mode 0700, made from the template on first
// need and removed with all it holds when the process exits). With an
// empty name, a fresh name "pemu-XXXXXX" in that folder; a name made
// earlier is created again exclusively, or a fresh one made like it when it
// exists. Returns the descriptor (or -1); name holds the path made.
int pemu_temp_fd(std::string &name);

bool copy_fp(FILE *from, FILE *to);
bool copy_file(const char *from_path, const char *to_path);

// ---- Big-endian integers of n bytes (1 to 4) ----

unsigned long get_bytes(FILE *fp, int n);
long get_lbytes(FILE *fp, int n);

#endif
