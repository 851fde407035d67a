// The texts of source specials, the editor command built from them, and the
// specials that name an anchor.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "services/source-special.h"

namespace {

// Checks how source specials are parsed into line, column and file, how an editor command is
// filled in from them, and which special texts define a given anchor. The parser updates a spec in
// place, so the helper takes a starting spec, empty unless given, and returns the result; nesting
// two calls plays one special after another.
src_spec parsed(const char *text, src_spec spec = {}) {
    src_parse(text, std::strlen(text), spec);
    return spec;
}

// Blanks between number and file are optional, and a number too large for an int stops at INT_MAX.
TEST(SrcParse, LineColumnAndFile) {
    struct {
        const char *text;
        int line, col;
        const char *file;
    } cases[] = {
        {"12 r.tex", 12, 0, "r.tex"},
        {"12:7 r.tex", 12, 7, "r.tex"},
        {"12r.tex", 12, 0, "r.tex"},
        {"12   \tr.tex", 12, 0, "r.tex"},
        {"99999999999999 r.tex", INT_MAX, 0, "r.tex"},
        {"3:99999999999999", 3, INT_MAX, ""},
    };
    for (const auto &c : cases) {
        src_spec s = parsed(c.text);
        EXPECT_EQ(s.line, c.line) << c.text;
        EXPECT_EQ(s.col, c.col) << c.text;
        EXPECT_EQ(s.file, c.file) << c.text;
    }
}

TEST(SrcParse, MissingPartsKeepThePreviousSpecials) {
    // A new line number without a column resets the column, 3 to 0, but keeps the file.
    src_spec s = parsed("14", parsed("12:3 r.tex"));
    EXPECT_EQ(s.line, 14);
    EXPECT_EQ(s.col, 0);
    EXPECT_EQ(s.file, "r.tex");
    s = parsed("other.tex", s);
    EXPECT_EQ(s.line, 14);
    EXPECT_EQ(s.file, "other.tex");
}

using words = std::vector<std::string>;

// With column 0, a word that is just %c is dropped, while a %c inside a word becomes empty. A
// command without %f gets the file appended, and +line before it if %l is missing too.
TEST(SrcExpandEditorCommand, Placeholders) {
    struct {
        words command;
        int col;
        words expected;
    } cases[] = {
        {{"vi"}, 0, {"vi", "+14", "/d/r.tex"}},
        {{"ed", "%f:%l:%c"}, 0, {"ed", "/d/r.tex:14:"}},
        {{"ed", "%f:%l:%c"}, 5, {"ed", "/d/r.tex:14:5"}},
        {{"ed", "%c", "%l", "%f"}, 0, {"ed", "14", "/d/r.tex"}},
        {{"ed", "%c", "%l", "%f"}, 2, {"ed", "2", "14", "/d/r.tex"}},
        {{"ed", "100%%l", "%x", "50%"}, 0, {"ed", "100%%l", "%x", "50%", "+14", "/d/r.tex"}},
        {{"ed", "--line=%l"}, 0, {"ed", "--line=14", "/d/r.tex"}},
    };
    // The message shows the second word; the remainder keeps the index at 0 for a one-word
    // command.
    for (const auto &c : cases)
        EXPECT_EQ(src_expand_editor_command(c.command, "/d/r.tex", 14, c.col), c.expected) << c.command[1 % c.command.size()];
}

// The whole name must match, so neither Se nor Section counts as Sec, and a name cut off by the
// end of the text is no match.
TEST(AnchorSpecialMatches, HtmlAndPostScriptForms) {
    struct {
        const char *text;
        bool matches;
    } cases[] = {
        {"html:<a name=\"Sec\">", true},
        {"HTML: <A NAME=\"Sec\">", true},
        {"html:\t<a name = Sec>", true},
        {"html:<a name=\"Se\">", false},
        {"html:<a name=", false},
        {"html:<a name=\"", false},
        {"html:<a href=\"Sec\">", false},
        {"ps:SDict begin [/View [/XYZ H.V] /Dest (Sec) cvn /DEST pdfmark end", true},
        {"PS:sdict begin [/View [/XYZ H.V] /Dest (Section) cvn /DEST pdfmark end", false},
        {"ps:SDict begin [/View [/XYZ H.V] /Dest (Sec", false},
        {"ps:SDict begin (Sec) /View", false},
        {"ps: SDict begin [/View (Sec)", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(anchor_special_matches(c.text, std::strlen(c.text), "Sec"), c.matches) << c.text;
}

} // namespace
