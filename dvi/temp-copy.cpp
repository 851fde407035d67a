// The temporary copy of the DVI file: the pages are read from it, so that
// they stay visible while TeX rewrites the file.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/resources.h"
#include "base/util.h"
#include "dvi/dvi-buffer.h"
#include "dvi/dvi-file-state.h"
#include "dvi/dvi-init.h"

namespace {

// Keeps a single temporary file and refills it from the source stream on each make_temp_copy call.
// The first call creates the file; later calls truncate and reuse the same stream, which stays
// open until remove_temp_dvi closes it. The name, the stream and both flags are shared by the
// functions below. When a step fails, copy_switched_off is set and nothing here clears it, so
// temp_copy_in_use answers false from then on.
std::string temp_name;
FILE *temp_fp = nullptr;
bool copy_not_made_yet = true;
bool copy_switched_off = false;

// Report the error before calling this: the removal empties temp_name and may change errno, and
// the messages print both.
void switch_off() {
    copy_switched_off = true;
    remove_temp_dvi();
}

FILE *create_copy() {
    int fd = pemu_temp_fd(temp_name);
    if (fd < 0) {
        temp_name.clear();
        pemu_error("error creating temporary file - disabling `useTempFp'.");
        copy_switched_off = true;
        return nullptr;
    }
    // Set before the stream is opened: remove_temp_dvi copes with a null temp_fp and still unlinks
    // the name.
    exit_procs.remove_temp_dvi = remove_temp_dvi;
    temp_fp = try_fdopen(fd, "wb+");
    if (temp_fp == nullptr) {
        int saved = errno;
        close(fd);
        pemu_error("error opening temporary file (%s) - disabling `useTempFp'.", std::strerror(saved));
        switch_off();
        return nullptr;
    }
    debug_line(DBG_EVENT, "Created temp file: |%s|\n", temp_name.c_str());
    copy_not_made_yet = false;
    return temp_fp;
}

// Copies all of one file into another from their starts: by the kernel where
// it can, else in large blocks. The streams' own positions stay where they
// are.
bool copy_whole_file(FILE *source, FILE *target) {
    int in = fileno(source), out = fileno(target);
    off_t in_off = 0, out_off = 0;
    for (;;) {
        // The kernel advances both offsets, so the loop below can take over midway. One call moves
        // at most 1 GiB; the end shows as a return of 0.
        ssize_t n = copy_file_range(in, &in_off, out, &out_off, 1 << 30, 0);
        if (n == 0)
            return true;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF)
            return false;
        break; // not between these two files: copy by hand from where it got to
    }
    std::vector<char> block(1 << 20);
    for (;;) {
        ssize_t got = pread(in, block.data(), block.size(), in_off);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        in_off += got;
        // pwrite may take less than asked: with got at 1000 and a first put of 600, the next round
        // writes the remaining 400 from block offset 600.
        for (ssize_t done = 0; done < got;) {
            ssize_t put = pwrite(out, block.data() + done, static_cast<size_t>(got - done), out_off);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            done += put;
            out_off += put;
        }
    }
}

} // namespace

bool temp_copy_in_use() { return resource.use_temp_fp && !copy_switched_off; }

FILE *make_temp_copy(FILE *source) {
    pemu_assert(source != nullptr, "source_fp != NULL");
    FILE *target = temp_fp;
    if (copy_not_made_yet) {
        target = create_copy();
        if (target == nullptr)
            return nullptr;
    } else {
        pemu_assert(target != nullptr, "target_fp != NULL");
        // Without this a shorter source would leave an old tail: 40000 bytes over 50000 would keep
        // the last 10000.
        if (ftruncate(fileno(target), 0) != 0) {
            pemu_error("Couldn't truncate file %s: %s - disabling `useTempFp'.", temp_name.c_str(),
                       std::strerror(errno));
            switch_off();
            return nullptr;
        }
    }
    std::rewind(target);
    std::rewind(source);
    dvi_forget_buffer();
    // The copy writes to the descriptor behind the stream's back, so pending stream output has to
    // go out first.
    if (std::fflush(target) != 0 || !copy_whole_file(source, target)) {
        pemu_error("Error creating temporary file: %s\n- disabling `useTempFp'.", std::strerror(errno));
        switch_off();
        return nullptr;
    }
    std::rewind(target);
    std::rewind(source);
    return target;
}

const char *get_temp_dvi_name() { return temp_name.empty() ? nullptr : temp_name.c_str(); }

void remove_temp_dvi() {
    if (temp_fp != nullptr) {
        std::fclose(temp_fp);
        temp_fp = nullptr;
    }
    if (!temp_name.empty()) {
        unlink(temp_name.c_str());
        temp_name.clear();
    }
    copy_not_made_yet = true;
}
