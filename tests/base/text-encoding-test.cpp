// Text-encoding conversion.
// GoogleTest first: the X headers define None.
#include <gtest/gtest.h>

#include "base/text-encoding.h"

#include <clocale>

#include "base/globals.h"
#include "base/resources.h"

namespace {

// Checks how the text encoding is chosen and how strings are converted between encodings. The
// tests change process-wide state, namely the X resource, the C locale and standard error, and put
// it back before they end. Failed conversions are judged both by their empty result and by the
// message captured from standard error.
size_t count(const std::string &text, const std::string &what) {
    size_t n = 0;
    // The search resumes one character past each hit, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;
    return n;
}

TEST(TextEncoding, ResourceThenLocale) {
    char setting[] = "KOI8-R";
    char *saved = resource.text_encoding;
    resource.text_encoding = setting;
    EXPECT_EQ(get_text_encoding(), "KOI8-R");
    resource.text_encoding = nullptr;
    // Copied into a string because a later setlocale call may overwrite the storage its result
    // points to.
    std::string saved_locale = std::setlocale(LC_CTYPE, nullptr);
    // Not every system has this locale; without it the UTF-8 check is skipped.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) {
        EXPECT_EQ(get_text_encoding(), "UTF-8");
    }
    std::setlocale(LC_CTYPE, "C");
    // The C library's codeset name for plain ASCII in the "C" locale.
    EXPECT_EQ(get_text_encoding(), "ANSI_X3.4-1968");
    std::setlocale(LC_CTYPE, saved_locale.c_str());
    resource.text_encoding = saved;
}

TEST(IconvConvertString, Conversions) {
    struct {
        const char *from, *to;
        // Strings holding null bytes need an explicit length, or they would end at the first one.
        std::string in, out;
    } cases[] = {
        {"ISO-8859-1", "UTF-8", "caf\xe9", "caf\xc3\xa9"},
        {"UTF-8", "ISO-8859-1", "caf\xc3\xa9", "caf\xe9"},
        {"UTF-8", "UTF-8", "", ""},
        // More than four bytes out per byte in: the byte-order mark comes first.
        {"ASCII", "UTF-32LE", "a", std::string("a\0\0\0", 4)},
        {"ASCII", "UTF-32", "ab", std::string("\xff\xfe\0\0a\0\0\0b\0\0\0", 12)},
        {"UTF-8", "UCS-4BE", "\xe4\xb8\xad", std::string("\0\0\x4e\x2d", 4)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(iconv_convert_string(c.from, c.to, c.in), c.out) << c.from << " -> " << c.to;

    // Each 0xe9 becomes two bytes, so 100000 bytes in give 200000 out.
    std::string long_text(100000, '\xe9');
    std::optional<std::string> converted = iconv_convert_string("ISO-8859-1", "UTF-8", long_text);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->size(), 200000u);
}

TEST(IconvConvertString, BadInputShowsAnErrorPopup) {
    testing::internal::CaptureStderr();
    // The byte 0xff never occurs in UTF-8; the good "ok " before it must not come back as a
    // partial result.
    std::optional<std::string> out = iconv_convert_string("UTF-8", "ISO-8859-1", "ok \xff bad");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, std::nullopt);
    EXPECT_EQ(err, "\nPemu Error:\niconv_convert_string(): Could not convert UTF-8 to ISO-8859-1: "
                   "Invalid or incomplete multibyte or wide character.\n");
}

TEST(IconvConvertString, UnknownEncodingIsReportedOnce) {
    testing::internal::CaptureStderr();
    // The %s must reach the message unchanged, which shows that the name is not taken as a format.
    EXPECT_EQ(iconv_convert_string("NO-SUCH-ENCODING-%s", "UTF-8", "x"), std::nullopt);
    EXPECT_EQ(iconv_convert_string("NO-SUCH-ENCODING-%s", "UTF-8", "x"), std::nullopt);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(err, "Pemu Error:"), 1u);
    EXPECT_NE(err.find("iconv_open() error: Encoding \"NO-SUCH-ENCODING-%s\" is not supported by this version of "
                       "iconv.\nPlease check the output of \"iconv -l\" and set the X resource\n"
                       "\"Pemu.textEncoding\" to an appropriate value."),
              std::string::npos)
        << err;
}

} // namespace
