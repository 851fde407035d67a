// Saving pages as text.
#include "services/text-export.h"

#include <cerrno>
#include <cstring>

#include "base/globals.h"
#include "base/notices.h"
#include "base/unicode.h"
#include "base/util.h"
#include "dvi/page-index.h"

namespace {

constexpr int FORMAT_UTF8 = 4;

// One character for ISO-8859-1: its ASCII form where the search has one,
// else its byte, else "\XXXX". A byte that starts no character goes as it is.
size_t write_latin1_char(const std::string &text, size_t at, FILE *fp) {
    uint32_t code = 0;
    int len = utf8_to_ucs4(text.data() + at, &code, text.size() - at);
    if (len <= 0) {
        std::fputc(static_cast<unsigned char>(text[at]), fp);
        return 1;
    }
    if (const char *ascii = expand_searchchars(code))
        std::fputs(ascii, fp);
    else if (code <= 0xff)
        std::fputc(static_cast<int>(code), fp);
    else
        std::fprintf(fp, "\\%.4lX", static_cast<unsigned long>(code));
    return static_cast<size_t>(len);
}

} // namespace

void write_page_text(const w_info &record, size_t start, FILE *fp, int format) {
    const std::string &text = record.txt_buf;
    if (start >= text.size())
        return;
    if (format == FORMAT_UTF8) {
        std::fwrite(text.data() + start, 1, text.size() - start, fp);
        return;
    }
    for (size_t at = start; at < text.size();)
        at += write_latin1_char(text, at, fp);
}

bool save_text_to_file(int format, print_info &job) {
    const std::string &name = job.finfo->txt_out.name;
    FILE *fp = try_fopen_or_exit(name.c_str(), "wb");
    if (fp == nullptr) {
        popup_notice(globals.widgets.top_level, MSG_ERROR, nullptr, "Could not open %s for writing: %s.", name.c_str(),
                     std::strerror(errno));
        return false;
    }
    for (int page = 0; page < total_pages; ++page) {
        if (job.selector != nullptr && !job.selector(&job, page))
            continue;
        w_info record;
        scan_page_text(job.finfo->dvi_in.fp, &record, page);
        write_page_text(record, 0, fp, format);
        std::fputs("\n\n", fp);
    }
    // A full disk shows only here: a short file is no success.
    bool written = !std::ferror(fp);
    return std::fclose(fp) == 0 && written;
}
