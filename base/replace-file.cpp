// Files that replace their targets only once complete.
#include "base/replace-file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "base/util.h"

// Writes a new file under a temporary name in the target's directory and renames it over the
// target at the end. A create function fills a pending_file and returns a descriptor; once the
// data is written and the descriptor closed, commit_pending or discard_pending finishes the job
// and empties the record. create_beside follows links and opens devices and pipes directly, while
// create_in_place_of replaces the name itself. The umask can be read only by setting it, so
// new_file_mode sets it and puts it back at once.
mode_t new_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

namespace {

// The temporary file beside path, with the mode of the regular file it
// replaces (else new_mode); out.target becomes path where that differs
// from the name given.
int make_beside(const std::filesystem::path &path, const std::string &target, pending_file &out, mode_t new_mode) {
    struct stat st;
    // lstat does not follow links, so a symbolic link here counts as not regular and gets
    // new_mode.
    mode_t mode = lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? (st.st_mode & 07777) : new_mode;
    // Staying in the same directory keeps the later rename within one file system: a.txt is
    // written as .a.txt.XXXXXX.
    out.temp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = mkostemp(out.temp.data(), O_CLOEXEC);
    if (fd < 0) {
        out.temp.clear();
        return fd;
    }
    // mkostemp creates the file with mode 0600; fchmod sets the wanted bits without applying the
    // umask.
    fchmod(fd, mode);
    out.place = out.temp;
    out.target = path.string() == std::filesystem::absolute(target).string() ? target : path.string();
    return fd;
}

} // namespace

std::string replaced_file(const std::string &target) {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(target, ec);
    // A link whose file does not exist is returned as it is, so the link itself gets replaced.
    if (ec || !std::filesystem::is_symlink(path, ec) || !std::filesystem::exists(path, ec))
        return target;
    std::filesystem::path real = std::filesystem::canonical(path, ec);
    return ec ? target : real.string();
}

int create_in_place_of(const std::string &target, pending_file &out, mode_t new_mode) {
    out = {};
    out.target = target;
    // The rename puts the file in place of a link or pipe itself.
    return make_beside(std::filesystem::absolute(target), target, out, new_mode);
}

int create_beside(const std::string &target, pending_file &out, mode_t new_mode) {
    out = {};
    out.target = target;
    std::filesystem::path path = replaced_file(target);
    path = std::filesystem::absolute(path);
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        out.place = path.string();
        // Never wait for a reader of a pipe.
        int fd = open(out.place.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
        // Only the open must not block; later writes should wait normally.
        if (fd >= 0)
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    return make_beside(path, target, out, new_mode);
}

void discard_pending(pending_file &out) {
    if (!out.temp.empty())
        unlink(out.temp.c_str());
    out = {};
}

std::optional<std::string> commit_pending(pending_file &out) {
    std::optional<std::string> error;
    if (!out.temp.empty() && rename(out.temp.c_str(), out.target.c_str()) != 0)
        error = std::strerror(errno);
    // After a successful rename the temporary name is gone and the unlink finds nothing. The error
    // text is taken earlier because unlink may change errno.
    discard_pending(out);
    return error;
}

std::optional<std::string> copy_into_place(const std::string &from, const std::string &target) {
    pending_file out;
    int fd = create_beside(target, out);
    if (fd < 0)
        return std::strerror(errno);
    FILE *to = try_fdopen(fd, "wb");
    FILE *in = try_fopen(from.c_str(), "rb");
    bool copied = to != nullptr && in != nullptr && copy_fp(in, to);
    // Saved now, since the fclose calls below may overwrite errno.
    int error = copied ? 0 : errno;
    if (in != nullptr)
        std::fclose(in);
    if (to == nullptr)
        close(fd);
    else if (std::fclose(to) != 0 && copied) {
        // fclose writes out the last buffered data, so a full disk may show only here; this has to
        // be known before the commit.
        copied = false;
        error = errno;
    }
    if (!copied) {
        discard_pending(out);
        return std::strerror(error != 0 ? error : EIO);
    }
    return commit_pending(out);
}
