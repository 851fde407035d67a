// The common starter of child processes: the child's error output goes to a
// pipe, and when the child fails, what it wrote is shown in a popup.
#ifndef PEMU_BASE_FORK_PROCESS_H
#define PEMU_BASE_FORK_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/signals.h"

using child_exit_proc = void (*)(int status, child_rec *child);

// Starts program (looked up in PATH) with argv, without waiting for it. Its
// standard error, and with redirect_stdout its standard output, go to a pipe
// that the event loop drains while it runs; with a directory it runs there.
// The child is registered with completion proc (handle_child_exit when null)
// and data. A program that cannot be run ends the child with code 127 and
// its error text. False only when no child could be made.
bool fork_process(const std::string &program, bool redirect_stdout, const std::string &directory,
                  child_exit_proc proc, void *data, const std::vector<std::string> &argv);
// The same with the child's standard output on stdout_fd (-1: unchanged), so
// that no output file has to pass through a shell command line.
bool fork_process_to(int stdout_fd, const std::string &program, bool redirect_stdout, const std::string &directory,
                     child_exit_proc proc, void *data, const std::vector<std::string> &argv);

// What a child reads and writes: its standard input and output (-1: as
// fork_process sets them) and the largest file it may write (0: no limit;
// a write beyond it ends the child with SIGXFSZ).
struct child_files {
    int stdin_fd = -1;
    int stdout_fd = -1;
    off_t max_file_size = 0;
};
bool fork_process_with(const child_files &files, const std::string &program, bool redirect_stdout,
                       const std::string &directory, child_exit_proc proc, void *data,
                       const std::vector<std::string> &argv);

// The default completion procedure: a child that exited with a non-zero
// code shows its error output in a warning popup. Closes the error pipe and
// frees the record and its watch (both allocated with new).
void handle_child_exit(int status, child_rec *child);

// A watch that keeps a child's error pipe (read end fd) drained: fd is made
// non-blocking and handed to the event loop, so that a child writing more
// than the pipe holds never waits for the viewer. Allocated with new.
io_rec *watch_child_error(int fd);

// The read procedure of that watch: takes what the pipe holds now, without
// blocking, and stops watching at end of file.
void drain_child_error(int fd);

// Everything the child wrote to fd: what was drained before and what the
// pipe still holds. Outside text: show it through "%s", never as a format.
std::string read_child_error(int fd);

// Stops watching the pipe, drops what was kept from it and closes it; once
// per pipe. Frees the watch.
void close_child_error(io_rec *watch);

void dummy_write_proc(int fd);

#endif
