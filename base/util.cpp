// Copying files and reading big-endian integers.
#include "base/util.h"

#include <cerrno>
#include <cstring>

#include "base/messages.h"

// Copies streams and files through stdio and builds integers from bytes with the most significant
// first. copy_file opens both ends through try_fopen, leaves the transfer to copy_fp and closes
// both streams itself, while copy_fp leaves its streams open for the caller.
bool copy_fp(FILE *from, FILE *to) {
    char block[4096];
    for (;;) {
        size_t got = std::fread(block, 1, sizeof block, from);
        if (got > 0 && std::fwrite(block, 1, got, to) != got)
            return false;
        // A short read ends the loop. It counts as success only at end of file, so a read error
        // gives false even though the bytes read before it were written.
        if (got < sizeof block)
            return std::feof(from) && !std::ferror(from);
    }
}

bool copy_file(const char *from_path, const char *to_path) {
    FILE *from = try_fopen(from_path, "rb");
    if (from == nullptr) {
        pemu_error("opening %s for reading failed: %s", from_path, std::strerror(errno));
        return false;
    }
    FILE *to = try_fopen(to_path, "wb");
    if (to == nullptr) {
        pemu_error("opening %s for writing failed: %s", to_path, std::strerror(errno));
        std::fclose(from);
        return false;
    }
    bool copied = copy_fp(from, to);
    std::fclose(from);
    // Buffered data reaches the disk only here; a failure now is a failed copy.
    if (std::fclose(to) != 0)
        copied = false;
    return copied;
}

unsigned long get_bytes(FILE *fp, int n) {
    unsigned long value = 0;
    // The bytes 01 02 give 0x0102 = 258. End of file is not reported: a missing byte is masked to
    // 0xff and goes into the value.
    for (int i = 0; i < n; ++i)
        value = (value << 8) | static_cast<unsigned long>(std::getc(fp) & 0xff);
    return value;
}

long get_lbytes(FILE *fp, int n) {
    if (n <= 0)
        return 0;
    // Only the first byte carries the sign: FF FE gives -1, then -1 * 256 + 254 = -2.
    long value = static_cast<signed char>(std::getc(fp) & 0xff);
    for (int i = 1; i < n; ++i)
        value = value * 256 + (std::getc(fp) & 0xff);
    return value;
}
