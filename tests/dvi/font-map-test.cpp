// Font map lines, their PostScript instructions, encoding files and the
// table of mapped fonts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/globals.h"
#include "dvi/enc-file.h"
#include "dvi/font-map.h"
#include "dvi/map-line.h"

namespace {

struct extend_slant_case {
    // The expected extend is in thousandths and the slant in ten-thousandths. A number such as 820
    // is already taken as thousandths, while 1.2 is multiplied to 1200.
    const char *ps;
    int extend, slant;
};

TEST(MapExtendSlant, ProductsOfTheSinglePrecisionNumberTruncated) {
    // The product is cut off and not rounded, so the single-precision value decides the last
    // digit. 0.167 is stored slightly too small, which gives 1669.99 and so 1669; likewise .82
    // gives 819, while 0.85 is stored slightly too large and gives 850.
    const extend_slant_case cases[] = {
        {"0.167 SlantFont", 0, 1669},
        {".167 SlantFont TeXBase1Encoding ReEncodeFont", 0, 1669},
        {"0.85 ExtendFont", 850, 0},
        {".82 ExtendFont", 819, 0},
        {"820 ExtendFont", 820, 0},
        {"1.2 ExtendFont", 1200, 0},
        {"-0.25 SlantFont", 0, -2500},
        {"0.9 ExtendFont 0.8 ExtendFont", 800, 0},   // the last one counts
        {"0.9 ExtendFont\t0.2 SlantFont", 899, 2000}, // tabs separate too; 0.9f is below 0.9
        {"ExtendFont", 0, 0},                       // no word before it
        {"wide ExtendFont", 0, 0},                  // no number before it
        {"0.5 ExtendFont wide ExtendFont", 500, 0}, // a bad one leaves the earlier
        {"0.9 extendfont", 0, 0},                   // keywords are exact
        {"inf ExtendFont nan SlantFont", 0, 0},     // not finite
        {"1e30 ExtendFont 1e30 SlantFont", 0, 0},   // the product does not fit an int
        {"TeXBase1Encoding ReEncodeFont", 0, 0},
        {"", 0, 0},
    };
    for (const extend_slant_case &c : cases) {
        SCOPED_TRACE(c.ps);
        int extend = 0, slant = 0;
        map_extend_slant(c.ps, &extend, &slant);
        EXPECT_EQ(extend, c.extend);
        EXPECT_EQ(slant, c.slant);
    }
}

struct map_line_case {
    const char *line;
    const char *tex, *enc, *font, *ps;
};

TEST(MapLine, NamesFilesAndPostScript) {
    // The first bare word is the TeX name wherever it stands, and further bare words are ignored.
    // "<[" makes any file an encoding, "<" only one ending in ".enc", and other files are fonts.
    // Quoted texts are joined with one space. Control characters separate words like blanks; that
    // literal is split because B would otherwise be read as part of the hexadecimal escape.
    const map_line_case cases[] = {
        {"ptmr8r NimbusRomNo9L-Regu \"TeXBase1Encoding ReEncodeFont\" <8r.enc <utmr8a.pfb\n", "ptmr8r", "8r.enc",
         "utmr8a.pfb", "TeXBase1Encoding ReEncodeFont"},
        {"cmr10 CMR10 <cmr10.pfb", "cmr10", "", "cmr10.pfb", ""},
        {"cmr10", "cmr10", "", "", ""},
        {"a B \"0.9 ExtendFont\" \"0.2 SlantFont\" <x.pfb", "a", "", "x.pfb", "0.9 ExtendFont 0.2 SlantFont"},
        {"a <[texnansi <x.pfa", "a", "texnansi", "x.pfa", ""},
        {"a <<x.pfb", "a", "", "x.pfb", ""},
        {"a <   x.pfb", "a", "", "x.pfb", ""},
        {"a <[ \tx.vec", "a", "x.vec", "", ""},
        {"a <x.enc", "a", "x.enc", "", ""},
        {"a <x.encx <y.ENC", "a", "", "y.ENC", ""}, // the suffix is exactly "enc"
        {"a <dir.enc/x.pfb", "a", "", "dir.enc/x.pfb", ""},
        {"a <x.pfb <y.pfb <p.enc <q.enc", "a", "q.enc", "y.pfb", ""}, // later ones replace earlier
        {"<x.pfb a b c", "a", "", "x.pfb", ""},
        {"a \"unclosed text", "a", "", "", "unclosed text"},
        {"a \"\"", "a", "", "", ""},
        {"a <", "a", "", "", ""},
        {"a\x01" "B\x7f", "a", "", "", ""},
    };
    for (const map_line_case &c : cases) {
        SCOPED_TRACE(c.line);
        map_line m;
        ASSERT_TRUE(parse_map_line(c.line, &m));
        EXPECT_EQ(m.tex_name, c.tex);
        EXPECT_EQ(m.enc_file, c.enc);
        EXPECT_EQ(m.font_file, c.font);
        EXPECT_EQ(m.ps_text, c.ps);
    }
}

TEST(MapLine, CommentsAndLinesWithoutAFont) {
    // A blank or control character at the very start rules a line out even if a name follows, as
    // in the tab before cmr10. A line with only a file and a quoted text has no TeX name and is
    // refused as well.
    const char *lines[] = {"", "\n", "\tcmr10 <cmr10.pfb", "* cmr10", "# cmr10", "; cmr10", "% cmr10",
                           "\x1f" "cmr10", "<x.pfb \"1 ExtendFont\"", "   "};
    for (const char *line : lines) {
        map_line m;
        EXPECT_FALSE(parse_map_line(line, &m)) << line;
    }
}

TEST(MapLine, PostScriptTextIsCutAt499Characters) {
    std::string line = "a \"" + std::string(400, 'x') + "\" \"" + std::string(400, 'y') + "\" <x.pfb";
    map_line m;
    ASSERT_TRUE(parse_map_line(line.c_str(), &m));
    EXPECT_EQ(m.ps_text.size(), MAP_PS_TEXT_MAX);
    // The 400 x's and the joining space leave room for 98 of the y's, so the cut falls in the
    // second text. Characters 398 to 401 are the last two x's, the space and the first y. The file
    // name after the cut text must still be read.
    EXPECT_EQ(m.ps_text.substr(398, 4), "xx y");
    EXPECT_EQ(m.font_file, "x.pfb");
}

TEST(EncodingFile, NamesFillTheCodesFromZero) {
    // A percent sign hides the rest of its line, including brackets and names, so /Z takes no
    // code. A slash starts a new name even without a space before it, as in /B/C. Five names
    // remain, and the codes from 5 to 255 are filled with .notdef.
    const char *text = "% a comment with [ /brackets ]\n"
                       "/TestEncoding [ % the vector\n"
                       "/A /B/C\n"
                       "/.notdef %/Z\n"
                       "/space ] def\n";
    encoding_vector v;
    ASSERT_TRUE(parse_encoding_file(text, &v));
    EXPECT_EQ(v.name, "TestEncoding");
    EXPECT_EQ(v.names[0], "A");
    EXPECT_EQ(v.names[1], "B");
    EXPECT_EQ(v.names[2], "C");
    EXPECT_EQ(v.names[3], ".notdef");
    EXPECT_EQ(v.names[4], "space");
    EXPECT_EQ(v.names[5], ".notdef");
    EXPECT_EQ(v.names[255], ".notdef");
}

TEST(EncodingFile, MoreThan256NamesAndBrokenFiles) {
    std::string many = "/Big [";
    // The vector has 256 codes, so g0 to g255 are kept and the last 44 names are dropped without
    // making the file invalid.
    for (int i = 0; i < 300; ++i)
        many += " /g" + std::to_string(i);
    many += " ]";
    encoding_vector v;
    ASSERT_TRUE(parse_encoding_file(many, &v));
    EXPECT_EQ(v.names[255], "g255");
    // Each lacks a complete list: no opening bracket, no closing one, everything inside a comment,
    // or the closing bracket before the opening one.
    const char *broken[] = {"", "/X", "/X [ /A /B", "% [ /A ]", "/X ] ["};
    for (const char *b : broken)
        EXPECT_FALSE(parse_encoding_file(b, &v)) << b;
}

class FontMapTable : public testing::Test {
protected:
    void SetUp() override {
        // The table and the list of encodings are global, and the tests compare indices and
        // counts, so each test has to start with both empty.
        clear_font_maps();
        globals.program_name = "pemu";
    }
    void TearDown() override { clear_font_maps(); }

    // Reads the lines as the map file at path and returns what went to
    // standard output.
    std::string read_lines(const std::string &text, const char *path) {
        // Reading from memory needs no file on disk; the path is only passed on for use in
        // messages. The stream is opened for reading only, so the constant text behind the cast is
        // not written to.
        FILE *fp = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
        testing::internal::CaptureStdout();
        read_map_lines(fp, path);
        std::fclose(fp);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(FontMapTable, LinesBecomeEntriesAndALaterLineOverrides) {
    std::string out = read_lines("% fonts\n"
                                 "ptmr8r Times \"TeXBase1Encoding ReEncodeFont\" <8r.enc <utmr8a.pfb\n"
                                 "ptmro8r Times \".167 SlantFont\" <8r.enc <utmr8a.pfb\n"
                                 "cmr10\n",
                                 "/maps/a.map");
    EXPECT_EQ(out, "");
    out = read_lines("\n\nptmr8r Other <other.pfb\n", "/maps/b.map");
    // Empty lines are counted too, which makes the entry's line number 3. The message names the
    // file that overrides and not the one that was overridden.
    EXPECT_EQ(out, "pemu: Info: /maps/b.map: Entry for font \"ptmr8r\" on line 3 overrides previous entry.\n");

    ASSERT_EQ(g_maplidx(), 3u);
    int a = find_texfont("ptmr8r"), b = find_texfont("ptmro8r"), c = find_texfont("cmr10");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_GE(c, 0);
    EXPECT_EQ(find_texfont("ptmr7t"), -1);
    const fontmap_entry &times = fontmaps[a];
    EXPECT_EQ(times.file_name, "other.pfb"); // the override took the place of the first
    // The overriding line names no encoding, and the entry does not keep 8r.enc from the line it
    // replaced: the whole entry is renewed, not merged.
    EXPECT_EQ(times.enc, -1);
    const fontmap_entry &slanted = fontmaps[b];
    EXPECT_EQ(slanted.slant, 1669);
    EXPECT_EQ(slanted.extend, 0);
    EXPECT_EQ(slanted.t1lib_id, -1);
    EXPECT_EQ(slanted.tfm_index, -1);
    EXPECT_FALSE(slanted.path);
    ASSERT_GE(slanted.enc, 0);
    EXPECT_EQ(encodings[slanted.enc].file, "8r.enc");
    EXPECT_FALSE(encodings[slanted.enc].name);
    EXPECT_EQ(fontmaps[c].file_name, "cmr10"); // no file: the TeX name
}

TEST_F(FontMapTable, EncodingsAreSharedByFileOrByName) {
    // A request without a name is matched by file, and one with a name by that name. So "8r" gets
    // an entry of its own although the file is already listed, and "8r" with another file still
    // finds that entry. A request with neither gets -1 and adds nothing, which leaves two entries.
    int by_file = add_encoding(nullptr, "8r.enc");
    EXPECT_EQ(add_encoding(nullptr, "8r.enc"), by_file);
    int named = add_encoding("8r", "8r.enc");
    EXPECT_NE(named, by_file);
    EXPECT_EQ(add_encoding("8r", "other.enc"), named);
    EXPECT_EQ(add_encoding(nullptr, nullptr), -1);
    EXPECT_EQ(encodings.size(), 2u);
}

TEST_F(FontMapTable, AnImpliedEntryLeavesAMappedOneAlone) {
    int first = add_fontmap_entry("/a.map", 1, "ptmr8r", "utmr8a.pfb", nullptr, -1, 0, 0);
    // The call returns the index of the existing entry but changes nothing in it, so neither the
    // file name nor the path given here is taken over.
    EXPECT_EQ(add_fontmap_entry(nullptr, 0, "ptmr8r", "ptmr", "/x/ptmr.pfb", 0, 0, 0), first);
    EXPECT_EQ(fontmaps[first].file_name, "utmr8a.pfb");
    EXPECT_FALSE(fontmaps[first].path);
}

TEST_F(FontMapTable, LongLinesAreReadInPieces) {
    // A line of more than 2046 characters is handled as pieces of 2047.
    std::string text = "a" + std::string(2046, ' ') + "second <x.pfb\nthird\n";
    read_lines(text, "/m.map");
    EXPECT_EQ(find_texfont("a"), 0);
    EXPECT_EQ(find_texfont("second"), 1);
    EXPECT_EQ(fontmaps[1].file_name, "x.pfb");
    EXPECT_EQ(find_texfont("third"), 2);
}

} // namespace
