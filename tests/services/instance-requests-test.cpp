// The values of requests that any client on the display may write: pages
// of NEWPAGE and the source positions that SRC_GOTO carries.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <unistd.h>

#include "services/client.h"

namespace {

// Checks two parsers of request texts by comparing their results with tables of expected values. A
// page value becomes the last page, a signed number or a refusal; the number is compared only when
// one is expected. A source position becomes line, column and file name, or no value at all.
TEST(NewpageValue, NumbersLastPageAndRefusals) {
    using r = newpage_request;
    struct {
        // Strings with their own length let the last case through whole: 3, a NUL and 4. A parser
        // that stopped at the NUL would wrongly accept page 3.
        std::string value;
        decltype(r::kind) kind;
        long long number;
    } cases[] = {
        {"+", r::LAST, 0},
        {"3", r::NUMBER, 3},
        {"0", r::NUMBER, 0},
        {"-4", r::NUMBER, -4},
        {"+7", r::NUMBER, 7},
        {" 12", r::NUMBER, 12},
        {"99999999999", r::NUMBER, 99999999999LL},
        // Saturated one short of the limits: number - 1 and + 1 stay in range.
        {"99999999999999999999999", r::NUMBER, LLONG_MAX - 1},
        {"-99999999999999999999999", r::NUMBER, -(LLONG_MAX - 1)},
        {"", r::INVALID, 0},
        {"abc", r::INVALID, 0},
        {"12x", r::INVALID, 0},
        {"12 ", r::INVALID, 0},
        {"-", r::INVALID, 0},
        {"++", r::INVALID, 0},
        {"0x10", r::INVALID, 0},
        {std::string("3\0" "4", 3), r::INVALID, 0},
    };
    for (const auto &c : cases) {
        newpage_request got = parse_newpage_value(c.value);
        EXPECT_EQ(got.kind, c.kind) << c.value;
        if (c.kind == r::NUMBER) {
            EXPECT_EQ(got.number, c.number) << c.value;
        }
    }
}

TEST(SourcePositionValue, AbsoluteNamesOnlyForPaths) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    std::string here = cwd;
    EXPECT_EQ(source_position_value("12 file.tex", "x"), "12:0 file.tex");
    EXPECT_EQ(source_position_value("12:5  ./sub/file.tex", "x"), "12:5 " + here + "/sub/file.tex");
    // A missing column becomes 0. A name with a slash is made absolute and its dot parts are
    // resolved, while the bare file.tex above stays as it is.
    EXPECT_EQ(source_position_value("3 a/../b/./c.tex", "x"), "3:0 " + here + "/b/c.tex");
    EXPECT_EQ(source_position_value("4 /abs//x.tex", "x"), "4:0 /abs/x.tex");
    EXPECT_EQ(source_position_value("12", "x"), std::nullopt);
    EXPECT_EQ(source_position_value("", "x"), std::nullopt);
}

} // namespace
