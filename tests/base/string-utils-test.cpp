// String comparison, splitting, tokens and formatting.
#include "base/string-utils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <sys/wait.h>

namespace {

using strings = std::vector<std::string>;

// Pins down the string helpers, mostly with tables whose rows hold an input and the expected
// result, run through the helper in a loop. Where a helper warns, standard error is captured
// around the call, so that the message is checked together with the value returned. Shell quoting
// is tried on a real shell, whose output must equal the original text. The tests share no state,
// so a row can be added to one without regard to the others.
TEST(Memicmp, FoldsOnlyTheFirstOperand) {
    struct {
        const char *a, *b;
        size_t n;
        bool equal;
    } cases[] = {
        {"TRUE", "true", 5, true},   // the terminating NUL takes part: whole word
        {"true", "TRUE", 5, false},  // b is not folded
        {"Truex", "true", 5, false}, // over strlen(b) + 1 a longer word differs
        {"Truex", "true", 4, true},  // a prefix test
        {"abc", "abd", 2, true},
        {"", "", 0, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(memicmp(c.a, c.b, c.n) == 0, c.equal) << c.a << " vs " << c.b << " over " << c.n;
    EXPECT_LT(memicmp("a", "b", 1), 0);
    // The byte is 233 unsigned but -23 as a signed char, which would sort it before "a", 97.
    EXPECT_GT(memicmp("\xe9", "a", 1), 0); // bytes compare unsigned
}

TEST(PrefixSuffix, Table) {
    struct {
        bool suffix;
        const char *part, *text;
        bool case_sensitive, expected;
    } cases[] = {
        {false, "file:", "file:/x", true, true},
        {false, "file:", "FILE:/x", true, false},
        {false, "file:", "FILE:/x", false, true},
        {false, "FILE:", "file:/x", false, false}, // the prefix is taken as it stands
        {false, "file:", "fil", false, false},     // text shorter than prefix
        {false, "", "x", true, true},
        {true, ".dvi", "a.dvi", true, true},
        {true, ".dvi", "a.DVI", true, false},
        {true, ".dvi", "a.DVI", false, true},
        {true, ".dvi", "dvi", true, false},  // shorter than the suffix: no match, no overread
        {true, ".dvi", "dvi", false, false},
        {true, ".dvi", ".dvi", false, true},
        {true, "a.dvi", "", false, false},
        {true, "", "abc", false, true},
    };
    for (const auto &c : cases) {
        // When case does not matter, the text is folded but the prefix is not, so a caller has to
        // pass its prefix in lower case, as the "FILE:" row shows.
        bool got = c.suffix ? str_is_suffix(c.part, c.text, c.case_sensitive)
                            : str_is_prefix(c.part, c.text, c.case_sensitive);
        EXPECT_EQ(got, c.expected) << (c.suffix ? "suffix " : "prefix ") << c.part << " of " << c.text;
    }
}

TEST(PrefixSuffix, SuffixLongerThanUnterminatedText) {
    // A view into a larger buffer: nothing after its end may be looked at.
    const char buffer[] = "abC.DVI";
    // The view is just "ab". Taking 4 from its length of 2 would wrap to a huge offset, so the
    // lengths have to be compared first. In the next check 7 - 5 gives offset 2, where "C.DVI"
    // begins.
    EXPECT_FALSE(str_is_suffix(".dvi", std::string_view(buffer, 2), false));
    EXPECT_TRUE(str_is_suffix("c.dvi", std::string_view(buffer, 7), false));
}

TEST(StrstrUnescaped, SkipsEscapedOccurrences) {
    struct {
        const char *text, *pattern;
        int offset; // -1: none
    } cases[] = {
        {"%s at start", "%s", 0}, {"a\\%s b%s", "%s", 6}, {"\\%s only", "%s", -1},
        {"no match", "%s", -1},   {"x;y", ";", 1},
    };
    for (const auto &c : cases) {
        const char *found = strstr_unescaped(c.text, c.pattern);
        // The pointer becomes an index, with -1 for null. In the second row the percent sign at
        // index 2 follows a backslash and is passed over, so the match is the one at 6.
        EXPECT_EQ(found == nullptr ? -1 : static_cast<int>(found - c.text), c.offset) << c.text;
    }
}

TEST(SmallPredicates, SpacesOnlyAndIntegerLengths) {
    EXPECT_TRUE(is_spaces_only(""));
    EXPECT_TRUE(is_spaces_only(" \t\n"));
    EXPECT_FALSE(is_spaces_only("  x "));
    // A minus sign counts as a character. INT_MIN has ten digits and a sign, hence 11, and it has
    // no positive counterpart in an int, so simply flipping the sign would not do.
    struct {
        int n, len;
    } lengths[] = {{0, 1}, {9, 1}, {10, 2}, {-10, 3}, {-1, 2}, {INT_MAX, 10}, {INT_MIN, 11}};
    for (auto c : lengths)
        EXPECT_EQ(length_of_int(c.n), c.len) << c.n;
}

TEST(GetSeparatedList, FieldsAndQuotes) {
    struct {
        const char *text, *separators;
        bool quotes;
        strings fields;
    } cases[] = {
        {"  a  b", " ", false, {"a", "b"}},
        {"  a  b  ", " ", false, {"a", "b"}},
        {"", " ", false, {}},
        {"   ", " ", false, {}},
        {"one\ntwo\n\nthree", "\n", false, {"one", "two", "three"}},
        {"'a b' c", " \t", true, {"a b", "c"}},
        {"'a b' c", " \t", false, {"'a", "b'", "c"}},
        {"\"x\ty\"\tz", " \t", true, {"x\ty", "z"}},
        {"'it\\'s here' x", " ", true, {"it\\'s here", "x"}}, // the backslash of an escaped quote stays
        {"-o 'a \"b\" c'", " ", true, {"-o", "a \"b\" c"}},
        {"''", " ", true, {""}},
    };
    // A run of separators counts as one and leaves no empty field, at the ends either; the one
    // empty field in the table comes from a quoted empty string. Inside quotes the other kind of
    // quote is ordinary text.
    for (const auto &c : cases)
        EXPECT_EQ(get_separated_list(c.text, c.separators, c.quotes), c.fields) << c.text;
}

TEST(GetSeparatedList, UnmatchedQuoteWarnsAndSplitsAsUsual) {
    testing::internal::CaptureStderr();
    strings fields = get_separated_list("'a b c", " ", true);
    std::string err = testing::internal::GetCapturedStderr();
    // Without a partner the quote is an ordinary character: it stays in the first field, and the
    // blanks after it split.
    EXPECT_EQ(fields, (strings{"'a", "b", "c"}));
    EXPECT_NE(err.find("Warning: Unmatched quote character in string `'a b c'"), std::string::npos) << err;
}

TEST(SplitLine, FieldsTrimmedAndEscapedSeparators) {
    struct {
        std::string line;
        char sep;
        strings fields;
    } cases[] = {
        {"x , y\\,z ,  w", ',', {"x", "y,z", "w"}},
        {"a\\b;c", ';', {"a\\b", "c"}}, // other backslashes stay
        {"~/.mailcap:/etc/mailcap", ':', {"~/.mailcap", "/etc/mailcap"}},
        {"text/plain; less '%s'; needsterminal", ';', {"text/plain", "less '%s'", "needsterminal"}},
        {"a;;b;", ';', {"a", "", "b", ""}},
        {"lonely", ';', {"lonely"}},
    };
    // The last index is inclusive, hence size() - 1, and a row must not have an empty line. Unlike
    // get_separated_list, split_line keeps empty fields, also after a final separator: "a;;b;"
    // gives four.
    for (const auto &c : cases)
        EXPECT_EQ(split_line(c.line, c.sep, 0, c.line.size() - 1), c.fields) << c.line;

    // Enough fields to show that none are dropped or merged once a line has many of them.
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += (i ? "," : "") + std::to_string(i);
    strings fields = split_line(twenty, ',', 0, twenty.size() - 1);
    ASSERT_EQ(fields.size(), 20u);
    EXPECT_EQ(fields[19], "19");

    // Only the given range counts, both ends included.
    EXPECT_EQ(split_line("skip:a:b:skip", ':', 5, 7), (strings{"a", "b"}));
}

TEST(QuotedToken, RunsToTheMatchingQuoteAndFormats) {
    struct {
        const char *text;
        std::string token;
        size_t consumed;
        bool formatted;
    } cases[] = {
        {"'netscape %s'  rest", "netscape http://x", 14, true},
        {"\"a 'b'\"\tnext", "a 'b'", 7, false},
        {"'plain'", "plain", 6, false},
    };
    for (const auto &c : cases) {
        bool did_format = false;
        size_t consumed = 0;
        EXPECT_EQ(get_quoted_token(c.text, "http://x", did_format, consumed), c.token) << c.text;
        // The value is the index of the last character taken, not a count, and blanks after the
        // closing quote are taken too. In the first row the quote is at 12 and two blanks follow,
        // giving 14; in "'plain'" nothing follows, so it is the quote itself, at 6.
        EXPECT_EQ(consumed, c.consumed) << c.text;
        EXPECT_EQ(did_format, c.formatted) << c.text;
    }
}

TEST(QuotedToken, LonesomeQuoteTakesTheRest) {
    bool did_format = false;
    size_t consumed = 0;
    testing::internal::CaptureStderr();
    std::string token = get_quoted_token("'xterm -e %s", "lynx", did_format, consumed);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(token, "xterm -e lynx");
    // The text has twelve characters, so 11 is the index of the last one. The argument is still
    // filled in although the closing quote is missing.
    EXPECT_EQ(consumed, 11u);
    EXPECT_NE(err.find("Ignoring lonesome quote in string 'xterm -e %s"), std::string::npos) << err;
}

TEST(FormatArg, TemplatesNeverActAsPrintfFormats) {
    struct {
        const char *templ, *arg;
        std::string out;
        bool formatted;
    } cases[] = {
        {"netscape %s", "http://a", "netscape http://a", true},
        {"no percent", "x", "no percent", false},
        {"100%% %s", "y", "100% y", true},
        {"%s and %s", "u", "u and u", true},
        // Conversions that would read missing arguments stay as they are.
        {"%d %n %x %s", "u", "%d %n %x u", true},
        {"trailing %", "u", "trailing %", true},
        {"%s", "50%d", "50%d", true}, // the argument is never interpreted
    };
    for (const auto &c : cases) {
        bool did_format = false;
        EXPECT_EQ(format_arg(c.templ, c.arg, did_format), c.out) << c.templ;
        // The flag tells whether the template held a percent sign, not whether the argument was
        // used: "trailing %" sets it although nothing was replaced.
        EXPECT_EQ(did_format, c.formatted) << c.templ;
    }
}

TEST(EscapeFormatArg, DoublesPercent) {
    // A pair that is already doubled is doubled again, so "%%" becomes four. format_arg turns each
    // pair back into one, which gives the original text.
    struct {
        const char *in, *out;
    } cases[] = {{"50%", "50%%"}, {"%%", "%%%%"}, {"none", "none"}, {"", ""}};
    for (auto c : cases)
        EXPECT_EQ(escape_format_arg(c.in), c.out);
}

// What /bin/sh makes of the escaped word must be the text itself.
std::string through_shell(const std::string &text) {
    // printf '%s' prints its argument as it is and adds no newline, so the output can be compared
    // byte for byte.
    std::string command = "printf '%s' " + shell_escape_string(text);
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr)
        return "<popen failed>";
    std::string out;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int status = pclose(p);
    // Bad quoting can be a syntax error for the shell. Returning a text that matches no row makes
    // the comparison fail even if the output happened to look right.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "<shell failed>";
    return out;
}

TEST(ShellEscapeString, ShellSeesTheWordExactly) {
    const char *hostile[] = {
        "plain.dvi",
        "a b\tc",
        "$(touch /tmp/pemu-pwned)",
        "`id`; rm -rf ~",
        "it's",
        "''\\'",
        "x|y&z<w>v",
        "line1\nline2",
        "\"double\" $HOME ${PATH} * ? [a]",
        "(paren) ; \\back",
        "",
    };
    for (const char *text : hostile)
        EXPECT_EQ(through_shell(text), text) << text;
    // Nothing can escape a quote inside single quotes, so the word is closed after "it", a quote
    // with a backslash follows, and a new quoted part holds the "s".
    EXPECT_EQ(shell_escape_string("it's"), "'it'\\''s'");
}

TEST(Xasprintf, GrowsToAnyLength) {
    EXPECT_EQ(xasprintf("%s-%d", "a", 7), "a-7");
    EXPECT_EQ(xasprintf("%s", ""), "");
    // With the brackets the result has 5002 characters; one cut off at a buffer's size would lack
    // the closing bracket.
    std::string big(5000, 'x');
    EXPECT_EQ(xasprintf("<%s>", big.c_str()), "<" + big + ">");
}

TEST(MyAtof, WarnsAboutLeftovers) {
    EXPECT_DOUBLE_EQ(my_atof("2.5"), 2.5);
    testing::internal::CaptureStderr();
    // Conversion stops at "cm", and the number read so far is still returned; the leftover only
    // brings the warning, which shows the value with six decimals.
    double v = my_atof("1.5cm");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_DOUBLE_EQ(v, 1.5);
    EXPECT_NE(err.find("strtod: incomplete conversion of 1.5cm to 1.500000"), std::string::npos) << err;
}

} // namespace
