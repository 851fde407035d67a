// For the drivers: a DVI file whose trailer is destroyed after it was opened.
#ifndef PEMU_TESTS_SERVICES_BREAK_TRAILER_H
#define PEMU_TESTS_SERVICES_BREAK_TRAILER_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Overwrites the trailing 223s and the identification byte before them
// with zeros.
inline bool break_dvi_trailer(const char *path) {
    int fd = open(path, O_RDWR);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    off_t at = st.st_size;
    unsigned char c = 223;
    while (at > 0 && c == 223 && pread(fd, &c, 1, at - 1) == 1) {
        --at;
        if (pwrite(fd, "", 1, at) != 1)
            break;
    }
    close(fd);
    return at < st.st_size;
}

#endif
