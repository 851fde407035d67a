// Temporary files, readable and writable by their owner only.
#include "base/util.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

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

} // namespace

std::string temp_file_template() {
    std::string dir = "/tmp";
    const char *tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && *tmpdir != '\0' && writable_directory(tmpdir))
        dir = tmpdir;
    if (dir.ends_with('/'))
        dir.pop_back();
    return dir + "/pemu-XXXXXX";
}

int pemu_temp_fd(std::string &name) {
    static const std::string name_template = temp_file_template();
    if (!name.empty()) {
        int fd = try_open_mode(name.c_str(), O_RDWR | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
        if (fd >= 0 || errno != EEXIST)
            return fd;
        reset_unique_part(name);
    } else {
        name = name_template;
    }
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
        close_a_file();
        reset_unique_part(name);
        fd = mkostemp(name.data(), O_CLOEXEC);
    }
    return fd;
}
