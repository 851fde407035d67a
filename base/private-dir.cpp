// Private folders: made by mkdtemp, removed through descriptors, so that a
// symbolic link inside leads nowhere.
#include "base/private-dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Creates a uniquely named temporary folder and later deletes it with its contents. Deletion opens
// the folder once, then works relative to open descriptors, with empty_dir calling itself for
// subfolders; the full path is used again only for the final rmdir. A candidate parent folder
// needs both write and search permission.
bool writable_dir(const char *dir) {
    struct stat st;
    return dir != nullptr && *dir != '\0' && stat(dir, &st) == 0 && S_ISDIR(st.st_mode) &&
           access(dir, W_OK | X_OK) == 0;
}

struct dir_closer {
    void operator()(DIR *d) const { closedir(d); }
};

// Empties the open folder (whose descriptor it takes over) and its folders.
bool empty_dir(int dir_fd) {
    // On success the DIR owns dir_fd and closedir closes it; on failure the descriptor must be
    // closed by hand.
    std::unique_ptr<DIR, dir_closer> dir(fdopendir(dir_fd));
    if (!dir) {
        close(dir_fd);
        return false;
    }
    // Names are collected before anything is deleted, because readdir leaves unspecified what it
    // reports about entries changed during a scan.
    std::vector<std::string> names;
    while (dirent *e = readdir(dir.get())) {
        std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    bool ok = true;
    int fd = dirfd(dir.get());
    for (const std::string &name : names) {
        struct stat st;
        // An entry that cannot be examined does not clear ok; if it still exists, removing its
        // parent fails and reports the problem.
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // ok stands last in these expressions so that an earlier failure does not
            // short-circuit the remaining removals.
            ok = sub >= 0 && empty_dir(sub) && ok;
            ok = unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0 && ok;
        } else {
            ok = unlinkat(fd, name.c_str(), 0) == 0 && ok;
        }
    }
    return ok;
}

} // namespace

std::string make_private_dir(const char *prefix) {
    const char *tmpdir = std::getenv("TMPDIR");
    std::string dir = writable_dir(tmpdir) ? tmpdir : "/tmp";
    if (dir.size() > 1 && dir.ends_with('/'))
        dir.pop_back();
    std::string name = dir + "/" + prefix + "XXXXXX";
    // mkdtemp overwrites the six X characters in place, so name holds the real path afterwards.
    if (mkdtemp(name.data()) == nullptr)
        return {};
    return name;
}

bool remove_private_dir(const std::string &path) {
    if (path.empty())
        return false;
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool emptied = empty_dir(fd);
    return rmdir(path.c_str()) == 0 && emptied;
}
