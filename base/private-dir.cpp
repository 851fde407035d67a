// Private folders: made with mkdtemp, removed without following links.
#include "base/private-dir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/util.h"

namespace {

// Empties the directory open as fd (which this closes); false when
// anything in it stayed.
bool empty_directory(int fd) {
    DIR *dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return false;
    }
    bool all = true;
    while (struct dirent *e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        if (unlinkat(dirfd(dir), e->d_name, 0) == 0 || errno == ENOENT)
            continue;
        // A folder inside: emptied through a descriptor that never follows
        // a link put in its place.
        int sub = openat(dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0 || !empty_directory(sub) || unlinkat(dirfd(dir), e->d_name, AT_REMOVEDIR) != 0)
            all = false;
    }
    closedir(dir);
    return all;
}

} // namespace

std::string make_private_dir(const char *prefix) {
    std::string name = temp_directory() + "/" + prefix + "XXXXXX";
    if (mkdtemp(name.data()) == nullptr)
        return {};
    // mkdtemp's 0700 is narrowed by the umask; the owner needs all of it.
    if (chmod(name.c_str(), S_IRWXU) != 0) {
        int saved = errno;
        rmdir(name.c_str());
        errno = saved;
        return {};
    }
    return name;
}

bool remove_private_dir(const std::string &path) {
    if (path.empty())
        return false;
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    bool emptied = empty_directory(fd);
    return rmdir(path.c_str()) == 0 && emptied;
}
