// Reading toolbarTranslations.
#include "gui/toolbar-description.h"

#include <climits>
#include <cstdio>

#include "base/messages.h"
#include "base/string-utils.h"

namespace {

// A decimal number that fits an int, the whole text.
bool read_int(const std::string &text, int *out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // An empty text and a lone sign both end up here, because no digit is left to read.
    if (i == text.size())
        return false;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
        // Checking after each digit keeps value far below the long long limit, however long the
        // text. The sign is applied later, so -2147483648 is refused.
        if (value > INT_MAX)
            return false;
    }
    *out = static_cast<int>(negative ? -value : value);
    return true;
}

// "SPACER(n)", blanks allowed where sscanf allows them.
bool read_spacer(const std::string &field, int *width) {
    int n = 0, used = 0;
    // sscanf does not count %n in its result, so used is what proves the closing bracket:
    // "SPACER(10" returns 1 but leaves used at 0.
    if (std::sscanf(field.c_str(), "SPACER(%d)%n", &n, &used) != 1 || used == 0)
        return false;
    *width = n < 0 ? 0 : n;
    return true;
}

void read_line(std::string_view line, action_compiler compile, toolbar_description &out) {
    const int len = static_cast<int>(line.size());
    std::vector<std::string> fields = split_line(line, ':', 0, std::string::npos);
    toolbar_item item;
    // A spacer has no colon, so it comes back from the split as a single field.
    if (fields.size() == 1 && read_spacer(fields[0], &item.width)) {
        item.spacer = true;
        out.items.push_back(std::move(item));
        return;
    }
    if (fields.size() != 4) {
        pemu_warning("Skipping malformed line \"%.*s\" in toolbarTranslations resource (%lu instead of 4 items).",
                     len, line.data(), static_cast<unsigned long>(fields.size()));
        return;
    }
    if (!read_int(fields[0], &item.icon) || item.icon < 0) {
        pemu_warning("Skipping line \"%.*s\" in toolbarTranslations resource: invalid icon number \"%s\".", len,
                     line.data(), fields[0].c_str());
        return;
    }
    item.action_text = fields[3];
    item.action = compile(fields[3].c_str());
    // A button whose action does not compile still keeps its icon and place in the bar, but its
    // help and tip stay empty.
    if (item.action == nullptr) {
        pemu_warning("Invalid action \"%s\" in toolbarTranslations resource:\n\"%.*s\"", fields[3].c_str(), len,
                     line.data());
    } else {
        item.help = fields[1];
        item.tip = fields[2];
    }
    out.items.push_back(std::move(item));
}

} // namespace

toolbar_description parse_toolbar_description(std::string_view text, action_compiler compile) {
    toolbar_description out;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.empty()) {
            pemu_warning("Skipping empty line in toolbarTranslations resource.");
        } else {
            // Set before the line is checked, so a text of malformed lines gives has_lines true
            // with no items.
            out.has_lines = true;
            read_line(line, compile, out);
        }
        if (end == std::string_view::npos)
            break;
        // A final newline leaves text empty and ends the loop, so it does not count as an empty
        // line.
        text.remove_prefix(end + 1);
    }
    return out;
}
