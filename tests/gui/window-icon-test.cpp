// The icon pictures as XPM text, and the choice of size from the window
// manager's icon sizes.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "gui/window-icon.h"

namespace {

// Parses each icon's XPM lines as a header, then one line per colour, then one per pixel row, and
// checks that the parts agree; a second test covers which icon size a height limit selects.
TEST(WindowIcon, PicturesAreWellFormedXpm) {
    struct {
        int size, colours;
    } cases[] = {{48, 35}, {32, 20}, {16, 81}};
    for (const auto &c : cases) {
        std::vector<std::string> xpm = window_icon_xpm(c.size);
        int w = 0, h = 0, n = 0, cpp = 0;
        ASSERT_EQ(std::sscanf(xpm.at(0).c_str(), "%d %d %d %d", &w, &h, &n, &cpp), 4);
        EXPECT_EQ(w, c.size);
        EXPECT_EQ(h, c.size);
        EXPECT_EQ(n, c.colours);
        EXPECT_EQ(cpp, 1);
        // For size 48 that is 1 + 35 + 48 = 84 lines. It must hold before the loops below index by
        // n and h.
        ASSERT_EQ(xpm.size(), static_cast<size_t>(1 + n + h));
        EXPECT_EQ(xpm[1].substr(1), " c None") << c.size;
        std::set<char> palette;
        for (int i = 1; i <= n; ++i) {
            EXPECT_NE(xpm[i][0], '"');
            EXPECT_NE(xpm[i][0], '\\');
            palette.insert(xpm[i][0]);
        }
        // The set drops duplicates, so a character given to two colours makes it smaller than n.
        EXPECT_EQ(palette.size(), static_cast<size_t>(n)) << c.size; // one character per colour
        std::set<char> used;
        for (int y = 0; y < h; ++y) {
            const std::string &row = xpm[static_cast<size_t>(1 + n + y)];
            ASSERT_EQ(row.size(), static_cast<size_t>(w));
            used.insert(row.begin(), row.end());
        }
        for (char ch : used)
            EXPECT_TRUE(palette.count(ch)) << c.size << " '" << ch << "'";
        EXPECT_TRUE(used.count(xpm[1][0])) << "a transparent border";
        EXPECT_GT(used.size(), 4u) << "more than a few shades";
    }
}

// The largest icon that fits is taken, so 47 gives 32 and 48 gives 48. Heights below 16, -1
// included, fall back to 32.
TEST(WindowIcon, SizeFromTheWindowManagersFirstEntry) {
    struct {
        int max_height, size;
    } cases[] = {{-1, 32}, {15, 32}, {16, 16}, {31, 16}, {32, 32}, {47, 32}, {48, 48}, {64, 48}};
    for (const auto &c : cases)
        EXPECT_EQ(window_icon_size(c.max_height), c.size) << c.max_height;
}

} // namespace
