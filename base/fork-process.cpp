// The common starter of child processes and its error pipe.
#include "base/fork-process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>

#include "base/globals.h"
#include "base/messages.h"
#include "base/notices.h"
#include "base/string-utils.h"
#include "base/util.h"

namespace {

// Starts programs with their error output led into a pipe, collects that output while they run and
// reports it when they fail. fork_process and fork_process_to end in fork_process_with, which
// forks, watches the read end and registers a child_rec. The event loop then drains the pipe into
// drained_text, keyed by descriptor. When the child is reaped its completion procedure gets the
// record, reads the remaining text, closes the pipe and deletes the record.
constexpr const char *child_error_help =
    "Pemu tries to collect all messages from STDERR. When no useful error message is available "
    "(e.g. because the program has written to STDOUT instead), try to run the command again from "
    "the command line to find out what the problem was.";

// One call of the read procedure takes at most this much, so that a child
// that writes without end cannot keep the event loop to itself.
constexpr size_t drain_limit = 64 * 1024;
// What read_child_error takes at the end, for the same reason (a background
// grandchild may still hold the pipe).
constexpr size_t final_read_limit = 1024 * 1024;

// Error output drained from each pipe so far, by read end.
std::unordered_map<int, std::string> drained_text;

void stop_watching(int fd) {
    // A descriptor that is not watched is ignored. The watch record is not deleted here; that is
    // left to close_child_error.
    for (io_rec *ip = io_recs; ip != nullptr; ip = ip->next) {
        if (ip->fd == fd) {
            clear_io(ip);
            return;
        }
    }
}

// Reads what fd holds now, up to limit bytes, into its kept text; stops
// watching it at end of file or on an error.
void drain(int fd, size_t limit) {
    char block[4096];
    size_t taken = 0;
    // Tested before each read, so the last block may pass the limit: with 65535 bytes taken, one
    // more read can bring 4096.
    while (taken < limit) {
        ssize_t got = read(fd, block, sizeof block);
        if (got > 0) {
            drained_text[fd].append(block, static_cast<size_t>(got));
            taken += static_cast<size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // At end of file the pipe would stay readable and wake the event loop again and again.
        // EAGAIN just means that it is empty for now, so watching goes on.
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            stop_watching(fd);
        return;
    }
}

// In the child: write(2) only, stdio buffers belong to the parent.
void write_error(const char *what, int error) {
    const char *parts[] = {what, ": ", std::strerror(error), "\n"};
    for (const char *p : parts) {
        size_t len = std::strlen(p);
        while (len > 0) {
            // write may take fewer bytes than asked; the loop goes on with the rest.
            ssize_t n = write(STDERR_FILENO, p, len);
            if (n <= 0)
                return;
            p += n;
            len -= static_cast<size_t>(n);
        }
    }
}

bool redirect_to(int fd, int target) {
    // dup2 onto the same number does nothing and would leave close-on-exec set. A real duplicate
    // starts with that flag clear.
    if (fd == target)
        return fcntl(fd, F_SETFD, 0) == 0; // keep it open across exec
    return dup2(fd, target) >= 0;
}

// Only the limit's own signal ends the child: no core file is left behind.
void limit_file_size(off_t max) {
    // The hard limit is lowered with the soft one, so an unprivileged child cannot raise it again.
    struct rlimit size = {static_cast<rlim_t>(max), static_cast<rlim_t>(max)};
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_FSIZE, &size);
    setrlimit(RLIMIT_CORE, &no_core);
}

[[noreturn]] void run_child(const char *program, char *const argv[], int err_fd, bool redirect_stdout,
                            const child_files &files, const char *directory) {
    reset_signals_for_child();
    int stdout_fd = files.stdout_fd;
    // Standard error comes first, so that messages about the later steps already go into the pipe.
    if (!redirect_to(err_fd, STDERR_FILENO)) {
        perror("dup2 for stderr");
        _exit(1);
    }
    if (files.stdin_fd >= 0 && !redirect_to(files.stdin_fd, STDIN_FILENO)) {
        perror("dup2 for stdin");
        _exit(1);
    }
    if (files.max_file_size > 0)
        limit_file_size(files.max_file_size);
    if (stdout_fd >= 0 && !redirect_to(stdout_fd, STDOUT_FILENO)) {
        perror("dup2 for stdout");
        _exit(1);
    }
    // Standard output joins the error pipe just when no descriptor was given for it; stdout_fd
    // takes precedence over redirect_stdout.
    if (redirect_stdout && stdout_fd < 0 && !redirect_to(err_fd, STDOUT_FILENO)) {
        perror("dup2 for stdout");
        _exit(1);
    }
    // Done before execvp, so a program name such as "./tool" is looked up in the new directory.
    if (directory != nullptr && chdir(directory) != 0) {
        write_error(directory, errno);
        _exit(127);
    }
    execvp(program, argv);
    write_error(program, errno);
    // _exit leaves out the exit handlers and stdio buffers copied from the parent. The status 127,
    // as in shells for a command not found, makes handle_child_exit show the message.
    _exit(127);
}

} // namespace

io_rec *watch_child_error(int fd) {
    // Nonblocking, so that drain returns on an empty pipe and does not stall the program. The
    // returned record belongs to the caller until close_child_error.
    prep_fd(fd, true);
    io_rec *watch = new io_rec;
    watch->fd = fd;
    watch->xio_events = IO_READ;
    watch->read_proc = drain_child_error;
    watch->write_proc = dummy_write_proc;
    set_io(watch);
    return watch;
}

// What is left over the limit stays in the pipe, which is then readable again in the next round of
// the event loop.
void drain_child_error(int fd) { drain(fd, drain_limit); }

std::string read_child_error(int fd) {
    // Without nonblocking mode the read could wait for a grandchild that still holds the write
    // end.
    prep_fd(fd, true);
    drain(fd, final_read_limit);
    std::string text;
    if (auto kept = drained_text.find(fd); kept != drained_text.end()) {
        text = std::move(kept->second);
        // The text is handed out once; a second call returns just what has arrived since. The
        // descriptor stays open.
        drained_text.erase(kept);
    }
    return text;
}

void close_child_error(io_rec *watch) {
    if (watch == nullptr)
        return;
    // The watch and the kept text go before the close: the number may be reused by the next pipe,
    // which must not inherit either.
    clear_io(watch);
    drained_text.erase(watch->fd);
    if (watch->fd >= 0)
        close(watch->fd);
    delete watch;
}

void dummy_write_proc(int fd) {
    std::fprintf(stderr, "============== dummy_write_proc called for fd %d\n", fd);
}

bool fork_process(const std::string &program, bool redirect_stdout, const std::string &directory,
                  child_exit_proc proc, void *data, const std::vector<std::string> &argv) {
    // -1 means no descriptor for standard output, which then follows redirect_stdout.
    return fork_process_to(-1, program, redirect_stdout, directory, proc, data, argv);
}

bool fork_process_to(int stdout_fd, const std::string &program, bool redirect_stdout, const std::string &directory,
                     child_exit_proc proc, void *data, const std::vector<std::string> &argv) {
    child_files files;
    files.stdout_fd = stdout_fd;
    return fork_process_with(files, program, redirect_stdout, directory, proc, data, argv);
}

bool fork_process_with(const child_files &files, const std::string &program, bool redirect_stdout,
                       const std::string &directory, child_exit_proc proc, void *data,
                       const std::vector<std::string> &argv) {
    // An empty argv becomes the program name alone. The copy also provides the writable strings
    // that execvp's argument type asks for.
    std::vector<std::string> words = argv.empty() ? std::vector<std::string>{program} : argv;
    std::string name = join_words(words);
    for (const std::string &w : words)
        debug_line(DBG_GUI, "argv: |%s|", w.c_str());
    debug_line(DBG_GUI, "forking: |%s|", name.c_str());
    if (!directory.empty())
        debug_line(DBG_FILES, "Directory of running `%s': `%s'", program.c_str(), directory.c_str());

    // These pointers lead into words, which must stay unchanged until the fork.
    std::vector<char *> child_argv;
    for (std::string &w : words)
        child_argv.push_back(w.data());
    child_argv.push_back(nullptr);

    // Text still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    int err_pipe[2];
    if (xpipe(err_pipe) != 0)
        pemu_fatal("pipe error");

    pid_t pid = fork();
    if (pid == 0)
        run_child(program.c_str(), child_argv.data(), err_pipe[1], redirect_stdout, files,
                  directory.empty() ? nullptr : directory.c_str());
    // Saved because the closes may change it; the caller finds the reason in errno. On false no
    // record exists and proc is not called.
    int fork_error = errno;
    // The parent must give up its write end, or the pipe would never reach end of file.
    close(err_pipe[1]);
    if (pid < 0) {
        close(err_pipe[0]);
        errno = fork_error;
        return false;
    }

    child_rec *child = new child_rec;
    child->pid = pid;
    child->killable = false;
    child->name = std::move(name);
    child->io = watch_child_error(err_pipe[0]);
    child->data = data;
    // Whichever procedure is used takes over the record: it has to close the error pipe and delete
    // the record, as handle_child_exit does.
    child->proc = proc != nullptr ? proc : handle_child_exit;
    register_child(child);
    return true;
}

void handle_child_exit(int status, child_rec *child) {
    // A child ended by a signal or with status 0 gives no notice, and its collected text is
    // dropped.
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0 && child->io != nullptr) {
        // Must precede close_child_error, which discards the kept text.
        std::string text = read_child_error(child->io->fd);
        if (!child->name.empty())
            popup_notice(globals.widgets.top_level, MSG_WARNING, child_error_help,
                         "Command \"%s\" exited with error code %d\n%s\n", child->name.c_str(),
                         WEXITSTATUS(status), text.c_str());
        else
            popup_notice(globals.widgets.top_level, MSG_WARNING, nullptr, "%s",
                         text.empty() ? "An unknown error occurred" : text.c_str());
    }
    close_child_error(child->io);
    child->io = nullptr;
    // do_sigchld has already unlinked the record, so no pointer to it remains in the list.
    delete child;
}
