// The configuration file pemu.cfg.
#include "dvi/pemu-cfg.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/kpse-glue.h"
#include "base/messages.h"
#include "base/notices.h"
#include "base/resources.h"
#include "base/string-utils.h"
#include "base/util.h"
#include "dvi/font-map.h"

namespace {

// Reads the configuration file line by line and acts on its keywords: "dvipsmap" loads a font map,
// "enc" registers an encoding. read_config_file finds and opens the file, read_config_lines cuts
// it into lines, and config_line handles one of them. A bad line is reported and skipped without
// stopping the rest. The result passed back up is whether some map was read; if none was,
// resource.t1lib is switched off.
constexpr int CONFIG_LINE_BUFFER = 1024;

const char *const NO_MAP_HELP =
    "Direct Type 1 font rendering via T1lib gives you many benefits, such as:\n"
    " - quicker startup time, since no bitmap fonts need to be generated;\n"
    " - saving disk space for storing the bitmap fonts.\n"
    "To fix this error, check that the file `ps2pk.map' is located somewhere in your PEMUINPUTS path. Have a look "
    "at the pemu wrapper shell script (type \"which pemu\" to locate that shell script) for the current setting of "
    "PEMUINPUTS.";

// Throws away the rest of a line that did not fit the buffer.
void skip_rest_of_line(FILE *fp) {
    // An int, so that EOF stays distinct from every byte value. The newline is consumed too, which
    // leaves the next fgets at the start of a line.
    int c;
    while ((c = std::getc(fp)) != EOF && c != '\n') {
    }
}

// One line, without its newline; true when it was a map that was read.
bool config_line(const std::string &line, const char *path) {
    // A "%" starts a comment only as the first character after the blanks; later in a line it is
    // ordinary text.
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '%')
        return false;
    std::vector<std::string> words = get_separated_list(std::string_view(line).substr(start), " \t\n\r", false);
    if (words.empty())
        return false;
    const std::string &key = words[0];
    if (key == "dvipsmap") {
        if (words.size() < 2) {
            pemu_warning("Syntax error in entry \"%s\"", line.c_str());
            return false;
        }
        // The only way to return true: a map that is listed but fails to load does not count.
        return read_map_file(words[1].c_str());
    }
    if (key == "enc") {
        // The name is the second word and the file the fourth; the third is required but goes only
        // to the debug output.
        if (words.size() < 4) {
            pemu_warning("Syntax error in entry \"%s\" (skipping line)", line.c_str());
            return false;
        }
        int index = add_encoding(words[1].c_str(), words[3].c_str());
        debug_line(DBG_T1, "Encoding[%d]: '%s' = '%s' -> '%s'", index, words[1].c_str(), words[2].c_str(),
                   words[3].c_str());
        return false;
    }
    // Caught ahead of the general case below so that the user gets help fitting this keyword; the
    // line is skipped either way.
    if (key == "encmap") {
        popup_notice(nullptr, MSG_ERROR,
                     "Your pemu.cfg file is for a previous version of pemuk. Please replace it by the pemu.cfg "
                     "file in the current pemuk distribution.",
                     "Keyword \"encmap\" in pemu.cfg is no longer supported, please update the config file %s.",
                     path);
        return false;
    }
    popup_notice(nullptr, MSG_ERROR,
                 "Please check the syntax of your config file. Valid keywords are: \"enc\" and \"dvipsmap\".",
                 "Skipping unknown keyword \"%s\" in config file %s.", key.c_str(), path);
    return false;
}

} // namespace

// The caller keeps ownership of fp and closes it; path serves only for messages.
bool read_config_lines(FILE *fp, const char *path) {
    char buf[CONFIG_LINE_BUFFER];
    bool map_read = false;
    while (std::fgets(buf, sizeof buf, fp) != nullptr) {
        size_t len = std::strlen(buf);
        bool has_newline = len > 0 && buf[len - 1] == '\n';
        // fgets stores at most 1023 characters here, so a full buffer without a newline means the
        // line was cut. A shorter last line that merely lacks its newline is still processed.
        if (!has_newline && len >= CONFIG_LINE_BUFFER - 1) {
            pemu_warning("Skipping overlong line (> %d characters) in config file `%s':\n%s ...", CONFIG_LINE_BUFFER,
                         path, buf);
            skip_rest_of_line(fp);
            continue;
        }
        std::string line(buf, len);
        // Removing "\r" as well lets files with CR LF line ends work.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        // Only ever set, never assigned from the result, so that a later line can't undo an
        // earlier success.
        if (config_line(line, path))
            map_read = true;
    }
    return map_read;
}

void read_config_file(const char *name) {
    if (name == nullptr)
        name = "pemu.cfg";
    std::string path = kpse_find_named(name, kpse_kind::other_text);
    // Returning here, or when the open fails, leaves resource.t1lib as it was; only a file that
    // was actually read can switch it off.
    if (path.empty()) {
        status_notice(10, "Warning: Unable to find \"%s\"!", name);
        return;
    }
    FILE *fp = fopen_regular_file(path.c_str(), "r");
    if (fp == nullptr) {
        pemu_error("Cannot open config file `%s' for reading: %s", path.c_str(), file_error_text(errno));
        return;
    }
    bool map_read = read_config_lines(fp, path.c_str());
    std::fclose(fp);
    if (!map_read) {
        popup_notice(nullptr, MSG_ERROR, NO_MAP_HELP,
                     "Could not load any of the map files listed in pemu.cfg - disabling T1lib.");
        resource.t1lib = False;
    }
}
