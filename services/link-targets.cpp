// Link targets: attribute values, local parts of addresses, anchors of DVI
// file names.
#include "services/link-targets.h"

#include <cctype>
#include <cstring>

#include "base/messages.h"
#include "base/string-utils.h"

namespace {

// Compared without regard to case over their whole length; the two z39.50
// schemes are written without a colon.
const char *const remote_schemes[] = {
    "http:",     "ftp:",  "https:",   "mailto:", "news:",     "nntp:",    "telnet:", "nfs:",
    "gopher:",   "wais:", "prospero:", "z39.50s", "z39.50r",  "cid:",     "mid:",    "vemmi:",
    "service:",  "imap:", "acap:",    "rtsp:",   "tip:",      "pop:",     "data:",   "dav:",
    "opaquelocktoken:", "sip:", "tel:", "fax:",  "modem:",    "ldap:",    "soap.beep:", "soap.beeps:",
    "afs:",      "tn3270:", "mailserver:",
};

// The length test comes first so that the comparison never runs past the end of a shorter text.
bool starts_nocase(const char *text, const char *prefix) {
    size_t n = std::strlen(prefix);
    return std::strlen(text) >= n && memicmp(text, prefix, n) == 0;
}

// The cast matters because isspace is undefined for negative char values, which bytes above 127
// can be.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

} // namespace

// Trims both ends by moving two pointers that never cross, so blank or empty input gives an empty
// string. The text ="#sec1"> yields #sec1.
std::string attribute_value(const char *text, size_t length) {
    const char *p = text, *end = text + length;
    while (p < end && (is_space(*p) || *p == '='))
        ++p;
    while (end > p && (is_space(end[-1]) || end[-1] == '>'))
        --end;
    if (p < end && *p == '"') {
        ++p;
        // The closing quote is optional; a value with only the opening one loses just that.
        if (end > p && end[-1] == '"')
            --end;
    }
    return std::string(p, end);
}

// A colon alone doesn't make an address: "notes:1.dvi" matches no listed scheme and stays a file
// name.
std::optional<std::string> url_local_part(const char *name) {
    if (std::strchr(name, ':') == nullptr) {
        debug_line(DBG_HTEX, "%s is an ordinary filename", name);
        return std::string(name);
    }
    if (starts_nocase(name, "file:")) {
        debug_line(DBG_HTEX, "%s uses file scheme", name);
        const char *p = name + 5;
        if (starts_nocase(p, "//localhost"))
            p += 11;
        if (std::strncmp(p, "//", 2) == 0)
            ++p;
        return std::string(p);
    }
    for (const char *scheme : remote_schemes) {
        if (starts_nocase(name, scheme)) {
            debug_line(DBG_HTEX, "%s is a remote scheme", name);
            return std::nullopt;
        }
    }
    debug_line(DBG_HTEX, "%s is an ordinary filename", name);
    return std::string(name);
}

std::optional<dvi_target> check_relative_name(const char *name) {
    debug_line(DBG_HTEX, "check_relative_name: |%s|", name);
    const char *hash = std::strchr(name, '#');
    // The first "#" must follow ".dvi" in either case, with at least one character before the
    // extension: "a.dvi#x" splits, ".dvi#x" and "a.pdf#x" don't.
    if (hash == nullptr || hash - name <= 4 || memicmp(hash - 4, ".dvi", 4) != 0)
        return std::nullopt;
    return dvi_target{std::string(name, hash), std::string(hash + 1)};
}
