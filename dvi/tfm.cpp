// Reading TeX font metric files. The whole file is read into memory and
// every part is checked against its length before it is used, so a damaged
// file is noticed before a width is taken from it.
#include "dvi/tfm.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/kpse-glue.h"
#include "base/messages.h"
#include "base/util.h"

int tfm_fallback_flag = 0;

namespace {

struct file_closer {
    void operator()(FILE *fp) const { std::fclose(fp); }
};

bool read_all(const std::string &path, std::vector<uint8_t> *data) {
    std::unique_ptr<FILE, file_closer> fp(fopen_regular_file(path.c_str(), "rb"));
    if (!fp)
        return false;
    uint8_t buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp.get())) > 0)
        data->insert(data->end(), buf, buf + n);
    return !std::ferror(fp.get());
}

struct tfm_metrics {
    long design = 0;
    long widths[256] = {};
    long fontdimen2 = 0;
    long fontdimen5 = 0; // the x-height
};

// Big-endian words of a file already known to be long enough.
uint32_t half(const std::vector<uint8_t> &d, size_t at) { return (uint32_t{d[at]} << 8) | d[at + 1]; }
long word(const std::vector<uint8_t> &d, size_t at) {
    uint32_t v = (uint32_t{d[at]} << 24) | (uint32_t{d[at + 1]} << 16) | (uint32_t{d[at + 2]} << 8) | d[at + 3];
    return static_cast<int32_t>(v);
}

// The metrics of a TFM file's bytes; false when its header does not
// describe a file that fits in them.
bool parse_tfm(const std::vector<uint8_t> &d, tfm_metrics *m) {
    if (d.size() < 24)
        return false;
    uint32_t n[12];
    for (int i = 0; i < 12; ++i)
        n[i] = half(d, 2 * static_cast<size_t>(i));
    uint32_t lf = n[0], lh = n[1], bc = n[2], ec = n[3], nw = n[4], np = n[11];
    uint32_t others = n[5] + n[6] + n[7] + n[8] + n[9] + n[10]; // heights to extensibles
    if (lh < 2 || bc > ec + 1)
        return false;
    uint64_t nc = ec + 1 - bc;
    uint64_t words = 6 + uint64_t{lh} + nc + nw + others + np;
    if (words != lf || 4 * uint64_t{lf} > d.size())
        return false;
    size_t header = 24, char_info = header + 4 * size_t{lh}, width = char_info + 4 * nc;
    size_t param = width + 4 * (size_t{nw} + others);
    m->design = word(d, header + 4);
    for (uint32_t c = bc; c <= ec && c < 256; ++c) {
        uint32_t index = d[char_info + 4 * (c - bc)];
        // An index beyond the table (a damaged file) names no width.
        m->widths[c] = index < nw ? word(d, width + 4 * size_t{index}) : 0;
    }
    m->fontdimen2 = np >= 2 ? word(d, param + 4) : 0;
    m->fontdimen5 = np >= 5 ? word(d, param + 16) : 0;
    return true;
}

// The metrics of the file found for name, reporting a damaged one.
bool load_metrics(const std::string &name, tfm_metrics *m) {
    std::string path = kpse_find_tfm_file(name.c_str());
    std::vector<uint8_t> data;
    if (path.empty() || !read_all(path, &data))
        return false;
    if (!parse_tfm(data, m)) {
        pemu_warning("Font metrics file %s is damaged", path.c_str());
        return false;
    }
    if (debugging(DBG_T1))
        std::fprintf(stderr, "fontdimen2 of %s: %ld\n", path.c_str(), m->fontdimen2);
    return true;
}

} // namespace

bool tfmload(const char *name, long *design, long *widths, long *fontdimen2) {
    tfm_fallback_flag = 0;
    tfm_metrics m;
    if (!load_metrics(name, &m)) {
        m = tfm_metrics{};
        tfm_fallback_flag = 1;
        if (!load_metrics("cmr10", &m))
            return false;
    }
    *design = m.design;
    for (int c = 0; c < 256; ++c)
        widths[c] = m.widths[c];
    *fontdimen2 = m.fontdimen2;
    return true;
}

bool tfm_x_height(const char *name, long *x_height) {
    tfm_metrics m;
    if (!load_metrics(name, &m) || m.fontdimen5 <= 0)
        return false;
    *x_height = m.fontdimen5;
    return true;
}
