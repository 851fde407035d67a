// The page text as the text save writes it: UTF-8 as it stands, and
// ISO-8859-1 with ASCII forms, single bytes and "\XXXX" for the rest.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "services/text-export.h"

namespace {

std::string written(const std::string &text, size_t start, int format) {
    w_info record;
    record.txt_buf = text;
    char *buf = nullptr;
    size_t len = 0;
    FILE *fp = open_memstream(&buf, &len);
    write_page_text(record, start, fp, format);
    std::fclose(fp);
    std::string out(buf, len);
    std::free(buf);
    return out;
}

} // namespace

TEST(WritePageText, Formats) {
    struct row {
        const char *text;
        size_t start;
        int format;
        std::string expected;
    } rows[] = {
        {"caf\xc3\xa9 \xe2\x82\xac", 0, 4, "caf\xc3\xa9 \xe2\x82\xac"},
        {"caf\xc3\xa9 \xe2\x82\xac", 3, 4, "\xc3\xa9 \xe2\x82\xac"},
        {"caf\xc3\xa9 \xe2\x82\xac", 0, 3, "caf\xe9 \\20AC"},
        {"\xe2\x88\x92" "1 \xe2\x80\x9c", 0, 3, "-1 \\201C"}, // the minus sign has an ASCII form
        {"a\xff" "b", 0, 3, "a\xff" "b"},              // not UTF-8: the byte as it is
        {"", 0, 3, ""},
        {"abc", 5, 4, ""},
    };
    for (const row &r : rows)
        EXPECT_EQ(written(r.text, r.start, r.format), r.expected) << r.text << " format " << r.format;
}
