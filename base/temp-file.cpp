// Temporary files, readable and writable by their owner only, in a folder
// of this process's own that goes when the process ends.
#include "base/util.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "base/private-dir.h"

namespace {

constexpr std::string_view unique_part = "XXXXXX";

void reset_unique_part(std::string &name) {
    if (name.size() >= unique_part.size())
        name.replace(name.size() - unique_part.size(), unique_part.size(), unique_part);
}

bool writable_directory(const char *dir) {
    struct stat st;
    return stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && access(dir, W_OK | X_OK) == 0;
}

std::string private_folder;
pid_t folder_owner = 0;

// At every exit() of the process that made it: a forked child that exits
// leaves it alone.
void remove_private_folder() {
    if (!private_folder.empty() && getpid() == folder_owner)
        remove_private_dir(private_folder);
}

// The folder, made on first need (and again when something removed it);
// empty, with errno set, when it cannot be made.
const std::string &private_temp_folder() {
    struct stat st;
    if (!private_folder.empty() && lstat(private_folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return private_folder;
    bool first = private_folder.empty();
    private_folder = make_private_dir("pemu-");
    if (private_folder.empty())
        return private_folder;
    folder_owner = getpid();
    if (first)
        std::atexit(remove_private_folder);
    return private_folder;
}

int make_unique(std::string &name) {
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
        close_a_file();
        reset_unique_part(name);
        fd = mkostemp(name.data(), O_CLOEXEC);
    }
    return fd;
}

} // namespace

std::string temp_directory() {
    std::string dir = "/tmp";
    const char *tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && *tmpdir != '\0' && writable_directory(tmpdir))
        dir = tmpdir;
    if (dir.ends_with('/'))
        dir.pop_back();
    return dir;
}

std::string temp_file_template() { return temp_directory() + "/pemu-XXXXXX"; }

int pemu_temp_fd(std::string &name) {
    if (!name.empty()) {
        int fd = try_open_mode(name.c_str(), O_RDWR | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
        if (fd >= 0 || (errno != EEXIST && errno != ENOENT))
            return fd;
        if (errno == EEXIST) {
            reset_unique_part(name);
            return make_unique(name);
        }
        name.clear(); // its folder is gone: a fresh one takes it in
    }
    const std::string &folder = private_temp_folder();
    if (folder.empty())
        return -1;
    name = folder + "/pemu-XXXXXX";
    return make_unique(name);
}
