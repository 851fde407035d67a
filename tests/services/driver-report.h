// Report lines of the service test drivers: one line per event on standard
// output, with texts as JSON strings.
#ifndef PEMU_TESTS_SERVICES_DRIVER_REPORT_H
#define PEMU_TESTS_SERVICES_DRIVER_REPORT_H

#include <cstdio>
#include <string>

#include "base/notices.h"

inline std::string json_string(const std::string &s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

inline void say(const std::string &line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The popup procedure of the drivers: "popup {kind, text, help}".
inline void report_popup(Widget, message_kind kind, const char *help, const std::string &text) {
    say("popup {\"kind\": " + std::to_string(kind) + ", \"text\": " + json_string(text) +
        ", \"help\": " + json_string(help != nullptr ? help : "") + "}");
}

#endif
