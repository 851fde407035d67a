// Big-endian numbers from a DVI file, never read from outside the file: every
// read and seek is checked against the size the file had when the reader was
// made, and a file that shrinks meanwhile only makes reads fail.
#ifndef PEMU_DVI_DVI_READER_H
#define PEMU_DVI_DVI_READER_H

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

class dvi_reader {
public:
    explicit dvi_reader(FILE *fp) : fp_(fp) {
        struct stat st;
        if (fp != nullptr && fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode))
            size_ = static_cast<long>(st.st_size);
        if (fp != nullptr)
            pos_ = std::ftell(fp);
    }

    long size() const { return size_; }
    long tell() const { return pos_; }

    bool seek(long pos) {
        if (pos < 0 || pos > size_ || std::fseek(fp_, pos, SEEK_SET) != 0)
            return false;
        pos_ = pos;
        return true;
    }

    bool skip(long n) { return n >= 0 && n <= size_ - pos_ && seek(pos_ + n); }

    bool byte(unsigned &out) {
        if (pos_ < 0 || pos_ >= size_)
            return false;
        int c = std::getc(fp_);
        if (c == EOF)
            return false;
        ++pos_;
        out = static_cast<unsigned>(c);
        return true;
    }

    // n from 1 to 4 bytes, most significant first.
    bool unsigned_n(int n, uint32_t &out) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            unsigned b = 0;
            if (!byte(b))
                return false;
            v = (v << 8) | b;
        }
        out = v;
        return true;
    }

    // The first byte signed, the others unsigned.
    bool signed_n(int n, int32_t &out) {
        uint32_t v = 0;
        if (!unsigned_n(n, v))
            return false;
        if (n < 4 && (v & (1u << (8 * n - 1))) != 0)
            v |= ~((1u << (8 * n)) - 1);
        out = static_cast<int32_t>(v);
        return true;
    }

private:
    FILE *fp_ = nullptr;
    long size_ = 0;
    long pos_ = -1;
};

#endif
