// The help texts are true to the program: the manual page they send the
// user to documents every option of the option table, the menu and the
// conversions they name are the program's own.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "base/unicode.h"
#include "frame/resource-tables.h"
#include "gui/help-window.h"

namespace {

const std::string manual_path = std::string(PEMU_SOURCE_DIR) + "/doc/pemu.1";

// The manual's roff source with its escapes for hyphens and fonts undone.
std::string plain(std::string line) {
    static const std::regex fonts(R"(\\f[BIRP])");
    line = std::regex_replace(line, fonts, "");
    for (size_t p; (p = line.find("\\-")) != std::string::npos;)
        line.replace(p, 2, "-");
    return line;
}

// The options that stand in the tags of the manual's entries (the line
// after each .TP).
std::set<std::string> documented_options() {
    std::ifstream in(manual_path);
    EXPECT_TRUE(in) << manual_path;
    std::set<std::string> found;
    std::string line;
    bool tag = false;
    static const std::regex option(R"((^|[\s",])([-+][A-Za-z][-A-Za-z0-9]*))");
    while (std::getline(in, line)) {
        if (tag) {
            std::string text = plain(line);
            for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it)
                found.insert((*it)[2]);
        }
        tag = line.rfind(".TP", 0) == 0;
    }
    return found;
}

TEST(ManualPage, EveryOptionOfTheTableHasAnEntry) {
    std::set<std::string> documented = documented_options();
    int checked = 0;
    for (Cardinal i = 0; i < options_count; ++i, ++checked)
        EXPECT_TRUE(documented.count(options[i].option)) << options[i].option << " is not in " << manual_path;
    EXPECT_EQ(checked, 113);
    // and the options that end at once, which are not in the table
    for (const char *early : {"-help", "-version", "-license"})
        EXPECT_TRUE(documented.count(early)) << early;
}

TEST(HelpTexts, TheIntroductionNamesTheManualPage) {
    EXPECT_NE(builtin_help_body("Introduction").find("pemu(1)"), std::string::npos);
    std::ifstream in(manual_path);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first.rfind(".TH PEMU 1 ", 0), 0u) << first;
}

TEST(HelpTexts, MouseModesNameTheMenuThatHasThem) {
    std::string body = builtin_help_body("Mouse Modes");
    EXPECT_NE(body.find("Options > Mouse Mode"), std::string::npos) << body;
    EXPECT_EQ(body.find("Modes menu"), std::string::npos);
    // the menu description's entries, without their mnemonics
    std::string menus = default_menu_config;
    for (const char *entry : {"Options|O > Mouse Mode|M > Magnifier|M:", "Options|O > Mouse Mode|M > Text Selection|T:",
                              "Options|O > Mouse Mode|M > Ruler|R:"})
        EXPECT_NE(menus.find(entry), std::string::npos) << entry;
}

TEST(HelpTexts, TheSelectionsEscapeIsTheOneItWrites) {
    std::string body = builtin_help_body("Mouse Modes");
    std::string escaped = str_utf8_to_ascii("\xc5\x81");  // U+0141
    EXPECT_EQ(escaped, "\\0141");
    EXPECT_NE(body.find(escaped + " for a Polish L with stroke"), std::string::npos) << body;
    EXPECT_EQ(body.find("not recognised become"), std::string::npos);
}

} // namespace
