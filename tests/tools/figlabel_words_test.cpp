// How figlabel reads command texts and option values.
#include "figlabel.h"

#include <gtest/gtest.h>

using words = std::vector<std::string>;

// Quotes keep a separator from splitting and stay in the words. A run of blanks counts as one
// separator, but each '|' ends a part, so "a || b" has an empty middle part. Blanks before a '|'
// are kept, those after it are dropped, and a trailing '|' adds no part.
TEST(FiglabelSplitCommand, WordsQuotesAndSeparators) {
    struct {
        const char *text;
        char separator;
        words expected;
    } cases[] = {
        {"", ' ', {}},
        {"   ", ' ', {}},
        {"tex", ' ', {"tex"}},
        {"  tex  --a   b  ", ' ', {"tex", "--a", "b"}},
        {"tex \"a b\" 'c d'", ' ', {"tex", "\"a b\"", "'c d'"}},
        {"x\"a 'b\" y", ' ', {"x\"a 'b\"", "y"}},
        {"soelim | eqn -Tps -d$$ | troff -Tps", '|', {"soelim ", "eqn -Tps -d$$ ", "troff -Tps"}},
        {"sed 's/a|b/c/' | troff", '|', {"sed 's/a|b/c/' ", "troff"}},
        {"a || b", '|', {"a ", "", "b"}},
        {"troff |", '|', {"troff "}},
        {"\"unclosed | quote", '|', {"\"unclosed | quote"}},
    };
    for (const auto &c : cases) {
        auto result = split_command(c.text, c.separator);
        // ASSERT leaves the test here, since dereferencing an empty optional below would be
        // undefined.
        ASSERT_TRUE(result) << c.text;
        EXPECT_EQ(*result, c.expected) << c.text;
    }
}

TEST(FiglabelSplitCommand, AnEleventhWordIsTooMany) {
    EXPECT_EQ(split_command("1 2 3 4 5 6 7 8 9 10", ' ')->size(), 10u);
    EXPECT_FALSE(split_command("1 2 3 4 5 6 7 8 9 10 11", ' '));
    // The limit of ten holds for parts between '|' as well as for words.
    EXPECT_FALSE(split_command("a|b|c|d|e|f|g|h|i|j|k", '|'));
}

TEST(FiglabelCommandWords, QuotesGroupAndDisappear) {
    // Quoted pieces that touch join into one word: 'it' and 's' give its, and a single quote
    // inside double quotes survives as a plain character.
    EXPECT_EQ(*command_words("tex \"a b\" 'it''s' x\"'\"y"), (words{"tex", "a b", "its", "x'y"}));
    EXPECT_EQ(strip_quotes("\"unclosed"), "unclosed");
}

// "-tex=" yields an empty string and not nullopt, so an option given without text differs from one
// that does not match.
TEST(FiglabelOptionValue, RestAfterTheEqualsSign) {
    struct {
        const char *arg;
        std::optional<std::string> expected;
    } cases[] = {
        {"-tex", std::nullopt},
        {"-texinfo", std::nullopt},
        {"-tex=latex", "latex"},
        {"--tex=latex", "latex"},
        {"-tex==latex", "latex"},
        {"--tex==latex", "=latex"},
        {"-tex=", ""},
        {"-tex='latex -x'", "latex -x"},
        {"-tex=\"latex\"", "latex"},
        {"-tex='", ""},
        {"-tex='latex", "late"},
    };
    for (const auto &c : cases) EXPECT_EQ(option_value(c.arg, "tex"), c.expected) << c.arg;
    // An overlong value is shortened to command_limit, not refused.
    EXPECT_EQ(option_value("-tex=" + std::string(300, 'a'), "tex")->size(), command_limit);
}

TEST(FiglabelShownName, QuotedWhenItHasABlank) {
    EXPECT_EQ(shown_name("fig.zq"), "fig.zq");
    EXPECT_EQ(shown_name("my fig.zq"), "\"my fig.zq\"");
    EXPECT_EQ(shown_name("\"my fig.zq\""), "\"my fig.zq\"");
}
