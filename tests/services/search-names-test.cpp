// The locale the regular expressions run in.
// GoogleTest first: the X headers define None.
#include <gtest/gtest.h>

#include "services/search.h"

TEST(Utf8LocaleName, CodesetReplacedModifierKept) {
    struct {
        const char *name, *expected;
    } cases[] = {
        {"de_DE.ISO8859-15@euro", "de_DE.utf8@euro"},
        {"de_DE.ISO8859-1", "de_DE.utf8"},
        {"C", "C.utf8"},
        {"POSIX", "POSIX.utf8"},
        {"ca_ES@valencia", "ca_ES.utf8@valencia"},
        {"en_US.UTF-8", "en_US.utf8"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(utf8_locale_name(c.name), c.expected) << c.name;
}
