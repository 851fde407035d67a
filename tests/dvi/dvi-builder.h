// Writes small DVI files for the interpreter's tests: a preamble whose units
// make one DVI unit one pixel at 600 dpi, pages of raw command bytes, and a
// postamble with the font definitions.
#ifndef PEMU_TESTS_DVI_DVI_BUILDER_H
#define PEMU_TESTS_DVI_DVI_BUILDER_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace dvitest {

using bytes = std::vector<uint8_t>;

// Writes the low n bytes of v, highest first. A negative number cast to uint64_t comes out in
// two's complement: -1 in 4 bytes is ff ff ff ff.
inline void put_be(bytes &out, uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Command helpers.
inline bytes op(uint8_t o) { return {o}; }
inline bytes op_n(uint8_t o, int64_t v, int n) {
    bytes b{o};
    put_be(b, static_cast<uint64_t>(v), n);
    return b;
}
// Opcode 132 with the height a, then the width b. It moves the current point right by the width.
inline bytes set_rule(int32_t a, int32_t b) {
    bytes r{132};
    put_be(r, static_cast<uint32_t>(a), 4);
    put_be(r, static_cast<uint32_t>(b), 4);
    return r;
}
// The operands are those of set_rule; opcode 137 draws the same rule but leaves the current point
// where it was.
inline bytes put_rule(int32_t a, int32_t b) {
    bytes r = set_rule(a, b);
    r[0] = 137;
    return r;
}
// Opcode 239 has a one-byte length, so the text may have at most 255 bytes.
inline bytes special(const std::string &text) {
    bytes b{239, static_cast<uint8_t>(text.size())};
    b.insert(b.end(), text.begin(), text.end());
    return b;
}
inline bytes cat(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The number is written in one byte and must be below 256. Equal scale and design sizes mean the
// font is used at its design size.
struct font_def {
    uint32_t number;
    std::string name;
    uint32_t checksum = 0;
    uint32_t scale = 10 << 16;
    uint32_t design = 10 << 16;
};

inline void put_font_def(bytes &out, const font_def &f) {
    out.push_back(243);
    put_be(out, f.number, 1);
    put_be(out, f.checksum, 4);
    put_be(out, f.scale, 4);
    put_be(out, f.design, 4);
    // The length of the font's directory part: zero, so only the name follows.
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(f.name.size()));
    out.insert(out.end(), f.name.begin(), f.name.end());
}

struct dvi_file {
    // num/den/mag chosen so that dimconv is 65536: a DVI unit is a pixel.
    uint32_t num = 254000, den = 600, mag = 1000;
    std::vector<bytes> pages;  // the commands between BOP and EOP
    std::vector<font_def> fonts;
    // Without it pages run on with no EOP; body_offset allows for the missing byte.
    bool add_eop = true;

    // Offset of the first body byte of page i.
    size_t body_offset(size_t i) const {
        // Before the comment text come 15 bytes: opcode, id, three 4-byte numbers and the
        // comment's length. A page starts with 45 more: BOP, ten counts and the back pointer, 4
        // bytes each. The comment has 10 bytes, so page 0's body starts at 70.
        size_t off = 15 + comment().size();
        for (size_t p = 0; p < i; ++p)
            off += 45 + pages[p].size() + (add_eop ? 1 : 0);
        return off + 45;
    }
    static std::string comment() { return " pemu test"; }

    bytes build() const {
        bytes out{247, 2};
        put_be(out, num, 4);
        put_be(out, den, 4);
        put_be(out, mag, 4);
        const std::string text = comment();
        out.push_back(static_cast<uint8_t>(text.size()));
        out.insert(out.end(), text.begin(), text.end());
        // The first page has no predecessor, which DVI marks with a back pointer of -1.
        int64_t prev = -1;
        for (size_t i = 0; i < pages.size(); ++i) {
            int64_t here = static_cast<int64_t>(out.size());
            out.push_back(139);
            // The first count is the page number, starting at 1; the other nine are zero.
            put_be(out, i + 1, 4);
            for (int c = 1; c < 10; ++c)
                put_be(out, 0, 4);
            put_be(out, static_cast<uint64_t>(prev), 4);
            out.insert(out.end(), pages[i].begin(), pages[i].end());
            if (add_eop)
                out.push_back(140);
            // Updated only after the page's own back pointer is written; after the loop it holds
            // the last page's offset for the postamble.
            prev = here;
        }
        int64_t post = static_cast<int64_t>(out.size());
        out.push_back(248);
        put_be(out, static_cast<uint64_t>(prev), 4);
        put_be(out, num, 4);
        put_be(out, den, 4);
        put_be(out, mag, 4);
        // Maximum height and width, then the stack depth and the number of pages. These are fixed
        // values, not worked out from the page bodies.
        put_be(out, 1000, 4);
        put_be(out, 1000, 4);
        put_be(out, 10, 2);
        put_be(out, pages.size(), 2);
        for (const font_def &f : fonts)
            put_font_def(out, f);
        out.push_back(249);
        // The trailer points back to the postamble, so a reader can start from the end of the
        // file, skip the 223 bytes and find it.
        put_be(out, static_cast<uint64_t>(post), 4);
        out.push_back(2);
        for (int i = 0; i < 4; ++i)
            out.push_back(223);
        return out;
    }
};

// A mkstemp template in $TMPDIR (default /tmp).
inline std::string temp_template(const char *prefix) {
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/" + prefix + "XXXXXX";
}

// A file that removes itself.
struct temp_file {
    std::string path;
    explicit temp_file(const bytes &content, const char *suffix = ".dvi") {
        std::string base = temp_template("pemu-test-");
        // mkstemp writes the chosen name into the buffer and needs the template to end in XXXXXX,
        // so the suffix is added by renaming afterwards.
        int fd = mkstemp(base.data());
        path = base + suffix;
        FILE *fp = fdopen(fd, "wb");
        std::fwrite(content.data(), 1, content.size(), fp);
        std::fclose(fp);
        std::rename(base.c_str(), path.c_str());
    }
    ~temp_file() { std::remove(path.c_str()); }
    // A copy would remove the same file a second time, while the other object may still be using
    // it.
    temp_file(const temp_file &) = delete;
    temp_file &operator=(const temp_file &) = delete;
};

} // namespace dvitest

#endif
