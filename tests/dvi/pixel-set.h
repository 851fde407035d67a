// Pages drawn into memory as sets of pixels, for comparing with what a
// page must show.
#ifndef PEMU_TESTS_DVI_PIXEL_SET_H
#define PEMU_TESTS_DVI_PIXEL_SET_H

#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "dvi/image-target.h"

using pixel_set = std::set<std::pair<int, int>>;

inline pixel_set ink_of(const page_image &img) {
    pixel_set s;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.ink(x, y))
                s.insert({x, y});
    return s;
}

// The first dozen pixels, for failure messages.
inline std::string describe(const pixel_set &s) {
    std::ostringstream out;
    int n = 0;
    for (const auto &p : s) {
        if (n++ == 12) {
            out << " ... (" << s.size() << " pixels)";
            break;
        }
        out << " (" << p.first << "," << p.second << ")";
    }
    return out.str();
}

#endif
