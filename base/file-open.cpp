// Opening files within the descriptor limit, and the registry of files that
// may be closed to make room.
#include "base/util.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "base/messages.h"
#include "base/string-utils.h"

// Last: it routes fopen and fclose through kpathsea's traced versions.
#include <kpathsea/debug.h>

namespace {

// Opens files and pipes so that running out of descriptors closes the least recently used
// registered file and tries again. Owners register a closable_file, stamp it through
// touch_closable_file at each use and call reopen_closable_file before reading, since any open
// here may have closed it. The registry holds bare pointers, so a record must be unregistered
// before it is freed.
lru_stamp lru_counter = 0;
std::vector<closable_file *> closable_files; // in the order of registration

// EMFILE is the limit of the process, ENFILE that of the whole system. errno must still be that of
// the failed call.
bool out_of_descriptors() { return errno == EMFILE || errno == ENFILE; }

// Calls open() and, when it failed (failed(result)) for lack of
// descriptors, closes a registered file and calls it once more.
template <class Open, class Failed> auto retry_once(Open open, Failed failed) {
    auto result = open();
    if (failed(result) && out_of_descriptors()) {
        close_a_file();
        result = open();
    }
    return result;
}

bool null_stream(FILE *fp) { return fp == nullptr; }
bool bad_descriptor(int fd) { return fd < 0; }

// The mode with glibc's close-on-exec flag.
std::string cloexec_mode(const char *mode) {
    std::string m = mode;
    // "rb" becomes "rbe", which keeps the stream from being inherited by programs started through
    // exec.
    if (m.find('e') == std::string::npos)
        m += 'e';
    return m;
}

} // namespace

lru_stamp next_lru_stamp() { return ++lru_counter; }

void register_closable_file(closable_file *cf) {
    // A second registration of the same record is ignored.
    if (std::find(closable_files.begin(), closable_files.end(), cf) == closable_files.end())
        closable_files.push_back(cf);
}

void unregister_closable_file(closable_file *cf) {
    std::erase(closable_files, cf);
}

void touch_closable_file(closable_file *cf) { cf->stamp = next_lru_stamp(); }

bool reopen_closable_file(closable_file *cf) {
    if (cf->fp == nullptr)
        cf->fp = try_fopen_or_exit(cf->path.c_str(), "rb");
    return cf->fp != nullptr;
}

void close_a_file() {
    if (debugging(DBG_OPEN)) {
        std::fputs("Calling close_a_file().\n", stdout);
        std::fflush(stdout);
    }
    closable_file *oldest = nullptr;
    // Files already closed are passed over: with stamps 3 (closed), 7 and 5, the one with 5 is
    // closed.
    for (closable_file *cf : closable_files)
        if (cf->fp != nullptr && (oldest == nullptr || cf->stamp < oldest->stamp))
            oldest = cf;
    if (oldest == nullptr)
        pemu_fatal("Can't find an open pixel file to close");
    fclose(oldest->fp);
    // Null marks the file as closed for reopen_closable_file and for the next search; the record
    // stays registered.
    oldest->fp = nullptr;
    if (oldest->on_close != nullptr)
        oldest->on_close(oldest);
}

FILE *try_fopen(const char *path, const char *mode) {
    std::string m = cloexec_mode(mode);
    return retry_once([&] { return fopen(path, m.c_str()); }, null_stream);
}

FILE *try_fdopen(int fd, const char *mode) {
    // Sets close-on-exec on the descriptor itself. When fdopen fails, fd stays open and still
    // belongs to the caller.
    prep_fd(fd, false);
    return retry_once([&] { return fdopen(fd, mode); }, null_stream);
}

int try_open(const char *path, int flags) {
    return retry_once([&] { return open(path, flags | O_CLOEXEC); }, bad_descriptor);
}

int try_open_mode(const char *path, int flags, mode_t mode) {
    return retry_once([&] { return open(path, flags | O_CLOEXEC, mode); }, bad_descriptor);
}

FILE *try_fopen_or_exit(const char *path, const char *mode) {
    FILE *fp = try_fopen(path, mode);
    if (fp == nullptr && out_of_descriptors())
        pemu_fatal("too many open files");
    return fp;
}

int open_regular_file(const char *path, int flags) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. The type is then checked on the open descriptor,
    // so that it is the type of the very file that was opened.
    int fd = try_open(path, flags | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 && out_of_descriptors())
        pemu_fatal("too many open files");
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        // close may change errno, which the caller reads.
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
        } else {
            pemu_warning("\"%s\" is not a regular file", printable_special(path).c_str());
            // Set after the warning, whose own calls could overwrite it.
            errno = not_regular_errno;
        }
        return -1;
    }
    // The flag served the opening; it is dropped unless the caller asked for it.
    if (!(flags & O_NONBLOCK))
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

FILE *fopen_regular_file(const char *path, const char *mode) {
    // The descriptor is read-only, so mode must be a reading one.
    int fd = open_regular_file(path, O_RDONLY);
    if (fd < 0)
        return nullptr;
    FILE *fp = try_fdopen(fd, mode);
    if (fp == nullptr) {
        int saved = errno;
        close(fd);
        errno = saved;
    }
    return fp;
}

const char *file_error_text(int err) {
    return err == not_regular_errno ? "not a regular file" : std::strerror(err);
}

int xpipe(int fd[2]) {
    int result;
    // A loop, not a single retry: a pipe needs two descriptors, and closing one file may free too
    // few. It ends at the latest when close_a_file finds nothing left to close.
    while ((result = pipe2(fd, O_CLOEXEC)) != 0 && out_of_descriptors())
        close_a_file();
    return result;
}

void prep_fd(int fd, bool make_nonblocking) {
    int fd_flags = fcntl(fd, F_GETFD);
    if (fd_flags >= 0)
        fcntl(fd, F_SETFD, fd_flags | FD_CLOEXEC);
    if (make_nonblocking) {
        int status_flags = fcntl(fd, F_GETFL);
        if (status_flags >= 0)
            fcntl(fd, F_SETFL, status_flags | O_NONBLOCK);
    }
}
