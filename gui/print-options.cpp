// The window-free decisions of the print and save dialogs.
#include "gui/print-options.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/string-utils.h"

// "/tmp/paper.dvi" with suffix ".ps" gives "paper.ps", or "paper_pp.ps" for selected pages.
std::string default_output_name(const std::string &dvi_name, const std::string &suffix, bool selected_pages) {
    size_t slash = dvi_name.rfind('/');
    std::string base = slash == std::string::npos ? dvi_name : dvi_name.substr(slash + 1);
    constexpr std::string_view dvi_ext = ".dvi";
    // The size must be greater, not equal, so that a file called just ".dvi" keeps its name
    // instead of shrinking to nothing.
    if (base.size() > dvi_ext.size() && base.compare(base.size() - dvi_ext.size(), dvi_ext.size(), dvi_ext) == 0)
        base.resize(base.size() - dvi_ext.size());
    return base + (selected_pages ? "_pp" : "") + suffix;
}

std::string replace_extension(const std::string &name, const std::string &suffix) {
    size_t slash = name.rfind('/');
    size_t component = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.rfind('.');
    // A dot before the last component belongs to a directory: "out.d/paper" stays as it is, while
    // "out.d/paper.ps" with ".pdf" becomes "out.d/paper.pdf".
    if (dot == std::string::npos || dot < component)
        return name;
    return name.substr(0, dot) + suffix;
}

namespace {

// dvips hands the printer command to a shell: a printer name from the
// environment may hold only what names a printer (or a printer on a host).
bool plain_printer_name(const char *name) {
    if (*name == '\0' || *name == '-')
        return false;
    for (const char *p = name; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // isalnum depends on the locale and may accept letters above 0x7F; the second test limits
        // the name to ASCII. The loop ends at the NUL, so strchr is not asked about its own
        // terminator.
        if (!(std::isalnum(c) != 0 && c < 0x80) && std::strchr("._-@:", c) == nullptr)
            return false;
    }
    return true;
}

} // namespace

// The resource is returned as it stands, without the check made on PRINTER. warning may be null,
// and is written just when PRINTER is rejected, which includes an empty PRINTER.
std::string default_printer_command(const char *printer_resource, const char *printer_env, std::string *warning) {
    if (printer_resource != nullptr && *printer_resource != '\0')
        return printer_resource;
    if (printer_env == nullptr)
        return "lpr";
    if (plain_printer_name(printer_env))
        return std::string("lpr -P") + printer_env;
    if (warning != nullptr)
        *warning = xasprintf("The printer name in PRINTER (\"%s\") holds characters that are not part of a "
                             "printer name; printing to the default printer with \"lpr\" instead.",
                             printer_env);
    return "lpr";
}

std::string default_dvips_options(const char *options_resource, bool document_sets_paper, const char *paper) {
    std::string options;
    // The paper is added to an existing resource, even an empty one; a null resource gives an
    // empty result. Paper "a4" and resource "-z" give "-t a4 -z".
    if (options_resource != nullptr && std::strstr(options_resource, "-t ") == nullptr && !document_sets_paper &&
        paper != nullptr && *paper != '\0') {
        std::string name = paper;
        bool landscape = name.size() > 1 && name.back() == 'r';
        if (landscape)
            name.pop_back();
        options = "-t " + name;
        if (landscape)
            options += " -t landscape";
    }
    if (options_resource != nullptr) {
        if (!options.empty() && *options_resource != '\0')
            options += ' ';
        options += options_resource;
    }
    return options;
}

// offset is the number of the first page: offset 5 with 10 pages gives "of 5 to 14 pages".
std::string page_count_text(int offset, int total_pages) {
    if (offset == 1)
        return xasprintf("of %d physical pages", total_pages);
    return xasprintf("of %d to %d pages", offset, total_pages + offset - 1);
}

// The digits are checked by hand because strtol by itself would accept leading blanks, a "+" and
// trailing text. A lone "-" is rejected as well.
std::optional<int> parse_page_number(const std::string &text) {
    size_t i = text.empty() || text[0] != '-' ? 0 : 1;
    if (i == text.size())
        return std::nullopt;
    for (size_t j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9')
            return std::nullopt;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

// With offset 5 and 10 pages, "5" to "14" gives indices 0 to 9, while "4" gives start -1 and an
// error. The messages count from 1, so they show index plus one, not the typed number. from and to
// are left alone on failure.
std::optional<std::string> check_page_range(const std::string &first, const std::string &last, int offset,
                                            int total_pages, int *from, int *to) {
    auto a = parse_page_number(first), b = parse_page_number(last);
    if (!a || !b)
        return std::string("Invalid page range: the page numbers must be whole numbers.");
    // Indices as long long: a typed number near INT_MIN minus the offset must not wrap.
    long long start = static_cast<long long>(*a) - offset, end = static_cast<long long>(*b) - offset;
    if (start < 0)
        return xasprintf("Invalid page range: start (%lld) < 1.", start + 1);
    if (start > end)
        return xasprintf("Invalid page range: start (%lld) > end (%lld).", start + 1, end + 1);
    if (end >= total_pages)
        return xasprintf("Invalid page range: end (%lld) > total_pages (%d).", end + 1, total_pages);
    *from = static_cast<int>(start);
    *to = static_cast<int>(end);
    return std::nullopt;
}

// stat follows symbolic links, so a link to the document counts as the document itself, as does a
// hard link.
bool same_file(const std::string &a, const std::string &b) {
    struct stat sa, sb;
    if (a.empty() || b.empty() || stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
