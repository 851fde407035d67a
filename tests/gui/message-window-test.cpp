// Line breaking of popup messages: only blanks become newlines, and lines
// are broken near column 60.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gui/message-window.h"

namespace {

std::string broken(std::string text) {
    break_message_lines(text);
    return text;
}

// Every character but blanks turned into newlines stays as it was.
void expect_only_blanks_changed(const std::string &before, const std::string &after) {
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] != after[i]) {
            EXPECT_TRUE(before[i] == ' ' && after[i] == '\n') << "at " << i;
        }
    }
}

size_t longest_line(const std::string &text) {
    size_t longest = 0, start = 0;
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == '\n') {
            longest = std::max(longest, i - start);
            start = i + 1;
        }
    return longest;
}

std::string words(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? " " : "") + std::string("word") + std::to_string(i);
    return text;
}

TEST(MessageLines, ShortTextsStayAsTheyAre) {
    for (const std::string &text : {std::string(), std::string("x"), std::string(62, 'a'),
                                   std::string("a file 100% sure"), std::string(30, 'b') + "\n" + std::string(60, 'c')})
        EXPECT_EQ(broken(text), text);
}

TEST(MessageLines, SixtyTwoCharactersWithBlanksStayOnOneLine) {
    std::string text = words(10);
    text.resize(62, 'z');
    EXPECT_EQ(broken(text).find('\n'), std::string::npos);
}

TEST(MessageLines, LongTextsBreakOnlyAtBlanks) {
    for (int n : {12, 20, 60}) {
        std::string text = words(n);
        std::string out = broken(text);
        expect_only_blanks_changed(text, out);
        EXPECT_NE(out.find('\n'), std::string::npos) << n;
        EXPECT_LE(longest_line(out), 70u) << out;
    }
}

// The break goes to the side with the shorter word: forwards behind the word
// that crosses column 60, or backwards in front of it.
TEST(MessageLines, BreakPlacement) {
    std::string a58(58, 'a');
    EXPECT_EQ(broken(a58 + " bbbbbb ccc"), a58 + " bbbbbb\nccc");
    EXPECT_EQ(broken(a58 + " bb cccccccccc"), a58 + " bb\ncccccccccc");
}

// A line of 62 characters stays whole; from 63 on it breaks.
TEST(MessageLines, TheLimitIsSixtyTwoCharacters) {
    struct {
        std::string text, want;
    } cases[] = {
        {std::string(60, 'a') + " b", std::string(60, 'a') + " b"},
        {std::string(61, 'a') + " b", std::string(61, 'a') + "\nb"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(broken(c.text), c.want) << c.text.size() << " characters";
}

TEST(MessageLines, OwnNewlinesRestartTheCount) {
    std::string text = std::string(50, 'a') + "\n" + words(6) + "\n" + std::string(50, 'b');
    EXPECT_EQ(broken(text), text);
}

TEST(MessageLines, AWordWithoutBlanksRunsPastTheLimit) {
    std::string text = "start " + std::string(150, 'x');
    std::string out = broken(text);
    expect_only_blanks_changed(text, out);
    EXPECT_EQ(out, "start\n" + std::string(150, 'x'));
}

TEST(MessageLines, NothingButOneLongWord) {
    std::string text(200, 'y');
    EXPECT_EQ(broken(text), text);
}

} // namespace
