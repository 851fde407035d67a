// Glyph names, font-position tables and the Unicode helpers of the page
// text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "base/globals.h"
#include "base/unicode.h"
#include "dvi/font-encodings.h"
#include "dvi/glyph-names.h"

namespace {

// Messages start with the program's name.
class Named : public ::testing::Test {
protected:
    // Runs before each test, so the exact messages expected below do not depend on which tests ran
    // earlier.
    void SetUp() override { globals.program_name = "pemu"; }
};
using GlyphNames = Named;
using FontEncodings = Named;
using Unicode = Named;

// A code of 0 means that the name has no code point, which covers .notdef as well as unknown
// names.
struct name_case {
    const char *name;
    uint32_t code;
};

TEST_F(GlyphNames, NamesToCodePoints) {
    // The plain names Delta and Omega give the increment and ohm signs; the "$" row gives the
    // Greek capital, 0x0394. The digits after cjk may be in either case. uniD800 gives 0 because
    // it is a surrogate, uni12 because it has too few digits.
    const name_case cases[] = {
        {"fi", 0xFB01},          {"ffi", 0xFB03},         {"Delta", 0x2206},       {"Omega", 0x2126},
        {"dotlessi", 0x0131},    {"Euro", 0x20AC},        {"afii10017", 0x0410},   {"dotlessj", 0xF6BE},
        {"commaaccent", 0xF6C3}, {".notdef", 0},          {"$Delta", 0x0394},      {"$longst", 0xFB05},
        {"cjkB0A1", 0x554A},     {"cjkb0a1", 0x554A},
        // names the list lacks: a variant suffix, uniXXXX
        {"quotedblleft.cm", 0x201C}, {"quotedblright.cm", 0x201D}, {"a.sc.alt", 'a'}, {"uni00E9", 0xE9},
        {"uni00E9.alt", 0xE9},   {"uniD800", 0},          {"uni12", 0},            {"diamondmath", 0},
        {"nosuchglyph", 0},      {"", 0},                 {".", 0},
    };
    for (const name_case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(glyph_name_to_unicode(c.name), c.code);
    }
}

// The table is the glyph list of the shared tree, one row per name with its
// first code point, and it is sorted for the binary search.
TEST_F(GlyphNames, TheTableIsTheGlyphList) {
    // Strictly ascending order also rules out duplicate names, which the count at the end of this
    // test relies on.
    for (size_t i = 1; i < glyph_name_table_size; ++i)
        ASSERT_LT(std::strcmp(glyph_name_table[i - 1].name, glyph_name_table[i].name), 0) << glyph_name_table[i].name;
    EXPECT_GT(glyph_name_table_size, 1140u);

    const char *shared = std::getenv("PEMU_SHARED");
    std::string path = std::string(shared ? shared : PEMU_SHARED_DEFAULT) + "/texmf/fonts/map/glyphlist/glyphlist.txt";
    std::ifstream in(path);
    if (!in) {
        // A missing tree skips the comparison on a developer's machine but fails it where CI is
        // exactly "true", so that it cannot go unnoticed there.
        const char *ci = std::getenv("CI");
        if (ci != nullptr && std::strcmp(ci, "true") == 0)
            FAIL() << "missing " << path;
        GTEST_SKIP() << "no shared tree: " << path;
    }
    std::map<std::string, uint32_t> list;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t semi = line.find(';');
        // stoul stops at the first character that is no hex digit, so a row with several code
        // points separated by spaces keeps only the first. emplace would likewise keep the first
        // of two rows with one name.
        list.emplace(line.substr(0, semi), static_cast<uint32_t>(std::stoul(line.substr(semi + 1), nullptr, 16)));
    }
    EXPECT_EQ(list.size(), 4281u);
    size_t own = 0;
    for (size_t i = 0; i < glyph_name_table_size; ++i) {
        auto it = list.find(glyph_name_table[i].name);
        if (it == list.end()) {
            ++own; // .notdef and the "$" rows
            continue;
        }
        EXPECT_EQ(glyph_name_table[i].code, it->second) << glyph_name_table[i].name;
    }
    // The table's names are distinct, and those not counted in own were all found in the list, so
    // equal counts mean that no name of the list is absent from the table.
    EXPECT_EQ(glyph_name_table_size - own, list.size());
}

// A position that stands for several letters has code 0 and its text in replacement, as 0x85 of
// ysmfrak gives "ch". Code 0 with an empty replacement means that nothing is known for the
// position.
struct position_case {
    const char *font;
    uint32_t position;
    uint32_t code;
    const char *replacement;
};

TEST_F(FontEncodings, PositionsByFontName) {
    // Several rows share a position so that a mix-up of tables shows: 0x22 is a closing quote in
    // cmr10 but a straight one in cmtt10, and 0xDF differs between ecrm1000 and ptmr8r. Codes from
    // 0x10FF00 to 0x10FFFD are private-use ones. Positions 0x80 and 256 of cmr10 lie past the end
    // of its encoding.
    const position_case cases[] = {
        {"cmr10", 0x0C, 0xFB01, ""},    {"cmr10", 0x7B, 0x2013, ""},    {"cmr10", 0x5C, 0x201C, ""},
        {"cmr10", 0x22, 0x201D, ""},    {"cmr10", 0x80, 0, ""},         {"cmbx12", 0x11, 0xF6BE, ""},
        {"cmtt10", 0x0D, 0x0027, ""},   {"cmtt10", 0x22, 0x0022, ""},   {"cmsy10", 0x00, 0x2212, ""},
        {"cmsy10", 0x36, 0x10FFFC, ""}, {"cmmi10", 0x30, 0xF730, ""},   {"cmmi10", 0x7E, 0x10FFFB, ""},
        {"cmex10", 0x00, 0x10FF00, ""}, {"cmex10", 0x30, 0xF8EB, ""},   {"cmex10", 0x43, 0xF8F7, ""},
        {"cmex10", 0x44, 0x10FF44, ""}, {"cmex10", 0x80, 0, ""},        {"lasy", 0x80, 0x0490, ""},
        {"ecrm1000", 0x7F, 0x002D, ""}, {"ecrm1000", 0xDF, 0x10FFFD, ""}, {"tcrm1000", 0xBF, 0x20AC, ""},
        {"ysmfrak", 0x85, 0, "ch"},     {"yswab", 0xA7, 0, "sz"},       {"ysmfrak", 200, 0, ""},
        {"ysmfrak", 0x81, 0xFB00, ""},  {"eufm10", 3, 'f', ""},         {"eufm10", 'A', 'A', ""},
        {"msam10", 'A', 0, ""},         {"gbk01", 0, 0x4E02, ""},       {"gbk00", 0, 0, ""},
        {"gbk99", 0, 0, ""},            {"cmr10", 256, 0, ""},
        // TeX Base 1, not Cork: the fonts that LaTeX's PostScript packages use
        {"ptmr8r", 0xDF, 0x00DF, ""},   {"ptmr8r", 0x02, 0xFB01, ""},   {"ptmr8r", 0x93, 0x201C, ""},
        {"phvb8r", 0x80, 0x20AC, ""},   {"ptmri8r", 0x27, 0x2019, ""},  {"ptmr8r", 0x00, 0, ""},
        {"ptmr8r", 0x9D, 0x2206, ""},   {"ptmr8r", 0x12, 0xF6BE, ""},
    };
    for (const position_case &c : cases) {
        SCOPED_TRACE(std::string(c.font) + " " + std::to_string(c.position));
        // Fresh for each case, so that text left by an earlier font cannot pass for this one's.
        std::string replacement;
        testing::internal::CaptureStderr();
        EXPECT_EQ(guess_encoding(c.position, c.font, &replacement), c.code);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(replacement, c.replacement);
        // The code alone cannot show that the font was recognised: eufm10 at 'A' gives 'A', and so
        // would the Cork fallback. Other warnings, such as one for an index too large, are let
        // through.
        EXPECT_EQ(err.find("assuming Cork"), std::string::npos);
    }
    // The total catches an entry lost from or added to this table at a position that no case above
    // looks up.
    int nonzero = 0;
    for (uint32_t code : encoding_table(font_encoding::ts1))
        nonzero += code != 0;
    EXPECT_EQ(nonzero, 76);
}

TEST_F(FontEncodings, AnUnknownFontIsCorkWithOneWarning) {
    std::string replacement;
    // One capture spans all three calls, so a warning repeated by the second or third would break
    // the exact match. Position 0x1B tells Cork from Latin-1, where it would stay 0x1B.
    testing::internal::CaptureStderr();
    EXPECT_EQ(guess_encoding(0xE9, "ptmr8t", &replacement), 0xE9u);
    EXPECT_EQ(guess_encoding(0x1B, "ptmr8t", &replacement), 0xFB00u);
    EXPECT_EQ(guess_encoding(0x41, "ptmr8t", &replacement), 0x41u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "pemu: Warning: guess_encoding(): nothing suitable for \"ptmr8t\", assuming Cork encoding.\n"
              "Please report the font name to the maintainers of pemu.\n");
    testing::internal::CaptureStderr();
    guess_encoding(300, "ptmr8r", &replacement);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "pemu: Warning: guess_encoding: font index 300 too large\n");
}

TEST_F(Unicode, LowerCaseAccentsAndReplacements) {
    // 0x2126 and 0x2206 are the codes that the glyph names Omega and Delta give, so they go to the
    // Greek small letters. Characters without a mapping come back unchanged, as 0x0130 does.
    const std::pair<uint32_t, uint32_t> lower[] = {
        {0x039C, 0x00B5}, {0x2126, 0x03C9}, {0x0041, 0x0061}, {0x0394, 0x0394}, {0x0178, 0x00FF},
        {0x0130, 0x0130}, {0x0133, 0x0133}, {0x2206, 0x03B4}, {0x03AB, 0x03CB}, {0xF6C9, 0x00B4},
    };
    for (auto [from, to] : lower)
        EXPECT_EQ(ucs4_lowercase(from), to) << std::hex << from;

    // Each row is two characters and the expected composite, 0 when there is none. The accent may
    // come first or second, as the two cedilla rows show, and may be an ASCII character or a
    // spacing accent.
    const uint32_t accents[][3] = {
        {'`', 'a', 0x00E0}, {'c', 0x00B8, 0x00E7}, {0x00B8, 'c', 0x00E7}, {'/', 'o', 0x00F8},
        {0x00B4, 'e', 0x00E9}, {0x00B4, 'z', 0x017A}, {0x02C7, 'c', 0x010D}, {0x02DA, 'a', 0x00E5},
        {0x00A8, 'y', 0x00FF}, {'^', 0x0131, 0}, {'o', 0x02DB, 0}, {'`', 'b', 0},
    };
    for (const auto &a : accents)
        EXPECT_EQ(get_accented_glyph(a[0], a[1]), a[2]) << std::hex << a[0] << " " << a[1];

    EXPECT_STREQ(expand_ligature(0xFB01), "fi");
    EXPECT_STREQ(expand_ligature(0x2013), "--");
    EXPECT_STREQ(expand_ligature(0x201C), "``");
    EXPECT_STREQ(expand_ligature(0x10FF29), "}");
    // A character with nothing to expand gives a null pointer, not a string of itself, so callers
    // must test for it.
    EXPECT_EQ(expand_ligature('a'), nullptr);
    EXPECT_STREQ(expand_searchchars(0x2212), "-");
    // The expansion is the single Latin-1 byte of the middle dot, not its two-byte UTF-8 form.
    EXPECT_STREQ(expand_searchchars(0x2022), "\xB7");
    EXPECT_TRUE(is_hyphen(0xAD));
    EXPECT_FALSE(is_hyphen(0x2010));
    EXPECT_TRUE(is_ideograph(0x554A));
    EXPECT_TRUE(is_ideograph(0x3001));
    EXPECT_FALSE(is_ideograph(0x3003));
}

// A length of -1 marks a sequence that must be refused; its code is then not compared.
struct decode_case {
    const char *what;
    std::string bytes;
    int length;
    uint32_t code;
};

TEST_F(Unicode, Utf8) {
    // The old forms of up to six bytes are accepted, far beyond Unicode's last code 0x10FFFF.
    // Overlong forms are refused even though their bits decode: C0 80 would give 0, which fits in
    // one byte. For a valid pair, C3 A9 gives 3 * 64 + 0x29 = 0xE9.
    const decode_case cases[] = {
        {"ASCII", "A", 1, 'A'},
        {"two bytes", "\xC3\xA9", 2, 0xE9},
        {"three bytes", "\xE2\x82\xAC", 3, 0x20AC},
        {"four bytes", "\xF0\x9F\x98\x80", 4, 0x1F600},
        {"six bytes", "\xFD\xBF\xBF\xBF\xBF\xBF", 6, 0x7FFFFFFF},
        {"overlong two bytes", "\xC0\x80", -1, 0},
        {"overlong three bytes", "\xE0\x80\x80", -1, 0},
        {"overlong four bytes", "\xF0\x80\x80\x80", -1, 0},
        {"overlong five bytes", "\xF8\x80\x80\x80\x80", -1, 0},
        {"overlong six bytes", "\xFC\x80\x80\x80\x80\x80", -1, 0},
        {"lone continuation", "\x80", -1, 0},
        {"bad continuation", "\xC3\x28", -1, 0},
        {"cut short", "\xE2\x82", -1, 0},
        {"0xFE", "\xFE\x80", -1, 0},
    };
    for (const decode_case &c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t code = 0;
        EXPECT_EQ(utf8_to_ucs4(c.bytes.data(), &code, c.bytes.size()), c.length);
        if (c.length > 0) {
            EXPECT_EQ(code, c.code);
            // Six bytes hold the longest form with no room for a terminator, so the text is built
            // from out and len.
            char out[6];
            size_t len = 0;
            ucs4_to_utf8(c.code, out, &len, false);
            EXPECT_EQ(std::string(out, len), c.bytes);
        }
    }

    char out[6];
    size_t len = 0;
    ucs4_to_utf8('A', out, &len, true);
    EXPECT_EQ(std::string(out, len), "a");

    // Lower case of another length: OHM SIGN (3 bytes) to omega (2 bytes).
    std::string text = "\xE2\x84\xA6 AB\xC3\x89";
    // The string shrinks from 8 bytes to 7, so the conversion cannot simply overwrite each
    // character at its old offset.
    EXPECT_TRUE(utf8_lowercase(text));
    EXPECT_EQ(text, "\xCF\x89 ab\xC3\xA9");
    std::string bad = "a\xC0\x80";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(utf8_lowercase(bad));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "pemu: Error: Error in utf8_lowercase: Illegal UTF-8 sequence\n");
}

TEST_F(Unicode, Latin1AndTheAsciiOfTheSelection) {
    // The third argument is the room in out, and the result counts the terminating null: 0xE9
    // becomes two bytes plus the null, so 3 is just enough and 2 gives -1. The empty string still
    // needs 1.
    char out[8];
    EXPECT_EQ(str_latin1_to_utf8("\xE9", out, 3), 3);
    EXPECT_STREQ(out, "\xC3\xA9");
    EXPECT_EQ(str_latin1_to_utf8("\xE9", out, 2), -1);
    EXPECT_EQ(str_latin1_to_utf8("", out, 1), 1);
    EXPECT_EQ(str_latin1_to_utf8("ab", out, 2), -1);

    // The result is Latin-1, in which 0xE9 is one byte. Characters without a replacement there
    // become a backslash and at least four hex digits: D0 96 is 0x10 * 64 + 0x16 = 0x416, written
    // with a leading zero, while 0x1F600 takes five digits.
    EXPECT_EQ(str_utf8_to_ascii("\xD0\x96x"), "\\0416x");
    EXPECT_EQ(str_utf8_to_ascii("caf\xC3\xA9 \xE2\x88\x92 \xE2\x80\xA2 \xF0\x9F\x98\x80"),
              "caf\xE9 - \xB7 \\1F600");
}

} // namespace
