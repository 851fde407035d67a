// Text-encoding conversion.
#include "base/text-encoding.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

#include "base/globals.h"
#include "base/messages.h"
#include "base/notices.h"
#include "base/resources.h"

namespace {

// Conversion errors concern the find dialog's text, so they show over it.
Widget find_popup_parent() {
    Widget top = globals.widgets.top_level;
    if (top == nullptr)
        return nullptr;
    // The asterisk lets the popup sit at any depth below the top-level widget; as long as none of
    // that name exists, the top-level widget stands in.
    Widget popup = XtNameToWidget(top, "*find_popup");
    return popup != nullptr ? popup : top;
}

// Owns one open conversion descriptor, so that each return of iconv_try_convert after the opening
// closes it. Copying is deleted because two owners would close the same descriptor twice.
struct iconv_handle {
    iconv_t cd;
    explicit iconv_handle(iconv_t c) : cd(c) {}
    // The reason of a failed conversion outlives the closing.
    ~iconv_handle() {
        int error = errno;
        iconv_close(cd);
        errno = error;
    }
    iconv_handle(const iconv_handle &) = delete;
    iconv_handle &operator=(const iconv_handle &) = delete;
};

// One step of iconv into out from position used on, growing out when it is
// full. False on any error but a full buffer.
bool convert_step(iconv_t cd, char **in, size_t *in_left, std::string &out, size_t &used) {
    for (;;) {
        // The pointer is taken anew in each round, since the resize below may move the buffer.
        char *out_ptr = out.data() + used;
        size_t out_left = out.size() - used;
        size_t result = iconv(cd, in, in_left, &out_ptr, &out_left);
        // Counted before the result is looked at: a call that stops with E2BIG has already written
        // some bytes and moved in past what it read, so the next round goes on from there.
        used = static_cast<size_t>(out_ptr - out.data());
        if (result != static_cast<size_t>(-1))
            return true;
        if (errno != E2BIG)
            return false;
        // The added 16 makes even an empty buffer grow. Text of 3 bytes starts with 13 bytes of
        // room and would go on to 42.
        out.resize(out.size() * 2 + 16);
    }
}

} // namespace

std::string get_text_encoding() {
    if (resource.text_encoding != nullptr && *resource.text_encoding != '\0')
        return resource.text_encoding;
    const char *codeset = nl_langinfo(CODESET);
    if (codeset != nullptr && *codeset != '\0')
        return codeset;
    pemu_warning("nl_langinfo() not available on this platform, and Pemu.textEncoding resource not set; "
                 "using default encoding ISO-8859-1.");
    return "ISO-8859-1";
}

std::optional<std::string> iconv_try_convert(const char *from, const char *to, std::string_view text,
                                             bool *unknown_encoding) {
    debug_line(DBG_FIND, "iconv_convert_string: from `%s', to `%s'", from, to);
    if (unknown_encoding != nullptr)
        *unknown_encoding = false;
    iconv_t cd = iconv_open(to, from);
    // iconv_open reports failure by this value, not by null. No handle exists yet, so nothing is
    // closed on this path.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        if (unknown_encoding != nullptr)
            *unknown_encoding = true;
        return std::nullopt;
    }
    iconv_handle handle(cd);
    // Four bytes for each input byte is a first guess that seldom needs growing, not a limit;
    // convert_step enlarges the buffer when it falls short.
    std::string out(text.size() * 4 + 1, '\0');
    size_t used = 0;
    // iconv takes a non-const pointer but only moves it along; the characters themselves are not
    // written to.
    char *in = const_cast<char *>(text.data());
    size_t in_left = text.size();
    // The second step, without input, writes what a stateful encoding still needs to return to its
    // initial state. Without it such output could end in a shifted state.
    bool converted = convert_step(cd, &in, &in_left, out, used) && convert_step(cd, nullptr, nullptr, out, used);
    if (!converted)
        return std::nullopt;
    // Drops the unused tail, which would otherwise stay in the string as zero bytes.
    out.resize(used);
    debug_line(DBG_FIND, "after iconv conversion: |%s| %lu bytes", out.c_str(), static_cast<unsigned long>(out.size()));
    return out;
}

std::optional<std::string> iconv_convert_string(const char *from, const char *to, std::string_view text) {
    bool unknown = false;
    std::optional<std::string> out = iconv_try_convert(from, to, text, &unknown);
    if (out)
        return out;
    if (unknown) {
        // An unknown encoding is reported once in the life of the process, as each further
        // conversion would fail alike. A text that does not convert gets its popup each time.
        static bool reported = false;
        if (!reported) {
            reported = true;
            popup_notice(find_popup_parent(), MSG_ERROR, nullptr,
                         "iconv_open() error: Encoding \"%s\" is not supported by this version of iconv.\n"
                         "Please check the output of \"iconv -l\" and set the X resource\n"
                         "\"Pemu.textEncoding\" to an appropriate value.",
                         from);
        }
        return std::nullopt;
    }
    popup_notice(find_popup_parent(), MSG_ERROR, nullptr, "iconv_convert_string(): Could not convert %s to %s: %s.",
                 from, to, std::strerror(errno));
    return std::nullopt;
}
