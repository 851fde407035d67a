// The selected text as STRING carries it: converted to the text encoding and
// cut below the selection size without splitting a character or an escape.
#include <gtest/gtest.h>

#include <string>

#include "base/globals.h"
#include "gui/selection.h"

namespace {

// Checks the conversion of UTF-8 text to a named encoding under a size limit. The first test
// covers single cases, the second a text long enough to be cut, the third an unknown encoding.
const std::string omega = "\xce\xa9"; // U+03A9
const std::string e_acute = "\xc3\xa9"; // U+00E9

TEST(SelectionToLocale, EncodingsAndCuts) {
    init_global_state();
    struct {
        const char *what;
        std::string text;
        const char *encoding;
        // Zero means no limit; otherwise the result must be strictly shorter. "ab\03A9" has 7
        // bytes, so it passes with 8 but is cut to "ab" with 7.
        size_t limit;
        std::string out;
    } cases[] = {
        {"Latin-1 byte", "caf" + e_acute, "ISO-8859-1", 0, "caf\xe9"},
        {"escape above U+00FF", "a" + omega + "b", "iso8859-1", 0, "a\\03A9b"},
        {"minus sign expanded", "1\xe2\x88\x92" "2", "ISO-8859-1", 0, "1-2"},
        {"UTF-8 unchanged", "a" + omega, "utf8", 0, "a" + omega},
        {"iconv", "a" + e_acute, "ISO-8859-15", 0, "a\xe9"},
        {"fits exactly below the limit", "ab" + omega, "ISO-8859-1", 8, "ab\\03A9"},
        {"an escape is not split", "ab" + omega, "ISO-8859-1", 7, "ab"},
        {"escapes grow past the limit", omega + omega + omega, "ISO-8859-1", 12, "\\03A9\\03A9"},
        {"a UTF-8 character is not split", "ab" + omega, "UTF-8", 4, "ab"},
        {"nothing fits", omega, "ISO-8859-1", 3, ""},
    };
    for (const auto &c : cases) {
        // Preset so that the "nothing fits" row proves the output is really emptied, with success
        // still returned.
        std::string out = "unchanged";
        EXPECT_TRUE(selection_to_locale(c.text, c.encoding, c.limit, &out)) << c.what;
        EXPECT_EQ(out, c.out) << c.what;
        if (c.limit > 0) {
            EXPECT_LT(out.size(), c.limit) << c.what;
        }
    }
}

// The full conversion has 14286 + 85714 * 5 = 442856 bytes, so the limit does cut it.
TEST(SelectionToLocale, LongTextStaysBelowTheLimit) {
    init_global_state();
    std::string text;
    for (int i = 0; i < 100000; i++)
        text += (i % 7 == 0) ? std::string("x") : omega;
    std::string out;
    ASSERT_TRUE(selection_to_locale(text, "ISO-8859-1", 262140, &out));
    EXPECT_LT(out.size(), 262140u);
    // At most one 5-byte escape may be lost to the cut, so at least 262135 bytes remain.
    EXPECT_GT(out.size(), 262140u - 6);
    std::string all;
    ASSERT_TRUE(selection_to_locale(text, "ISO-8859-1", 0, &all));
    EXPECT_EQ(all.compare(0, out.size(), out), 0);
    // The first byte left out starts a new unit, so no escape was split.
    EXPECT_TRUE(all[out.size()] == '\\' || all[out.size()] == 'x');
}

TEST(SelectionToLocale, UnknownEncodingFails) {
    init_global_state();
    std::string out = "unchanged";
    EXPECT_FALSE(selection_to_locale("abc", "NO-SUCH-ENCODING-42", 0, &out));
    EXPECT_EQ(out, "unchanged");
}

} // namespace
