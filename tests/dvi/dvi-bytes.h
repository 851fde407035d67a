// Small DVI files for the loader's tests: a preamble, pages of rules, a
// postamble with font definitions and a trailer, each part open to breaking.
#ifndef PEMU_TESTS_DVI_DVI_BYTES_H
#define PEMU_TESTS_DVI_DVI_BYTES_H

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace dvitest {

using bytes = std::vector<unsigned char>;

inline void put(bytes &b, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

inline void put_text(bytes &b, const std::string &s) { b.insert(b.end(), s.begin(), s.end()); }

// TeX's units: one DVI unit is 1/65536 pt.
constexpr uint32_t tex_num = 25400000, tex_den = 473628672;
constexpr int32_t sp_per_pt = 65536;

struct font {
    uint32_t number;
    std::string name;
};

struct dvi_spec {
    uint32_t num = tex_num, den = tex_den, mag = 1000;
    unsigned pre_id = 2, post_id = 2;
    // What the postamble says; negative: the same as the preamble.
    int64_t post_num = -1, post_den = -1, post_mag = -1;
    std::vector<int32_t> counts0 = {1, 2, 3}; // one page per entry, its \count0
    int32_t max_height = 100 * sp_per_pt, max_width = 100 * sp_per_pt;
    std::vector<font> fonts = {{0, "cmr10"}, {300, "cmbx12"}};
    bool nop_in_postamble = false;
    int64_t pages_in_postamble = -1; // negative: the real count
    unsigned trailer = 4;           // bytes 223 after the id byte
    bytes garbage;                  // after the trailer
};

// Where the parts of a built file lie.
struct dvi_layout {
    std::vector<long> bops;
    long post = 0;
    long post_post = 0;
};

inline bytes build(const dvi_spec &s, dvi_layout *layout = nullptr) {
    dvi_layout l;
    bytes b;
    b.push_back(247);
    b.push_back(static_cast<unsigned char>(s.pre_id));
    put(b, s.num, 4);
    put(b, s.den, 4);
    put(b, s.mag, 4);
    const std::string comment = " test";
    b.push_back(static_cast<unsigned char>(comment.size()));
    put_text(b, comment);

    long previous = -1;
    for (int32_t c0 : s.counts0) {
        long bop = static_cast<long>(b.size());
        l.bops.push_back(bop);
        b.push_back(139);
        put(b, static_cast<uint32_t>(c0), 4);
        for (int i = 1; i < 10; ++i)
            put(b, 0, 4);
        put(b, static_cast<uint32_t>(previous), 4);
        b.push_back(132); // set_rule 1pt x 10pt
        put(b, sp_per_pt, 4);
        put(b, 10 * sp_per_pt, 4);
        b.push_back(140);
        previous = bop;
    }

    l.post = static_cast<long>(b.size());
    b.push_back(248);
    put(b, static_cast<uint32_t>(previous), 4);
    put(b, static_cast<uint32_t>(s.post_num < 0 ? s.num : s.post_num), 4);
    put(b, static_cast<uint32_t>(s.post_den < 0 ? s.den : s.post_den), 4);
    put(b, static_cast<uint32_t>(s.post_mag < 0 ? s.mag : s.post_mag), 4);
    put(b, static_cast<uint32_t>(s.max_height), 4);
    put(b, static_cast<uint32_t>(s.max_width), 4);
    put(b, 1, 2);
    put(b, static_cast<uint32_t>(s.pages_in_postamble < 0 ? s.counts0.size() : s.pages_in_postamble), 2);
    for (const font &f : s.fonts) {
        if (s.nop_in_postamble)
            b.push_back(138);
        int n = f.number < 256 ? 1 : f.number < 65536 ? 2 : 4;
        b.push_back(static_cast<unsigned char>(242 + (n == 4 ? 4 : n)));
        put(b, f.number, n);
        put(b, 0x12345678, 4);
        put(b, 10 * sp_per_pt, 4);
        put(b, 10 * sp_per_pt, 4);
        b.push_back(0);
        b.push_back(static_cast<unsigned char>(f.name.size()));
        put_text(b, f.name);
    }
    l.post_post = static_cast<long>(b.size());
    b.push_back(249);
    put(b, static_cast<uint32_t>(l.post), 4);
    b.push_back(static_cast<unsigned char>(s.post_id));
    for (unsigned i = 0; i < s.trailer; ++i)
        b.push_back(223);
    b.insert(b.end(), s.garbage.begin(), s.garbage.end());
    if (layout != nullptr)
        *layout = l;
    return b;
}

// Writes a 4-byte big-endian value at a position of a built file.
inline void patch4(bytes &b, long pos, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[static_cast<size_t>(pos + i)] = static_cast<unsigned char>(v >> (8 * (3 - i)));
}

inline void write_file(const std::string &path, const bytes &b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline bytes read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace dvitest

#endif
