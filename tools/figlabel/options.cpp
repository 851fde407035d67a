// Command line and the TeX command taken from the environment.
#include "figlabel.h"

#include <cstdio>
#include <cstdlib>

extern "C" {
#include <kpathsea/kpathsea.h>
}

namespace {

// Fills globals from the command line: the mode, the command text, the debug flag and the two file
// names. The command starts as the text default_tex_command builds from kpathsea variables, which
// main stores before parse_arguments may replace it. Help, version and usage errors end the run
// from within the parsing, before temporary files exist. Command texts stay unsplit here; they
// become words only when run_tex or run_troff needs them.
constexpr const char *help_text =
    "  If ZQXFILE is older than ZQFILE, translate the labels from the Figura\n"
    "  input file ZQFILE to low-level commands in ZQXFILE, by running\n"
    "    zqto -tex, tex, and dvitozq\n"
    "  by default; or, if -troff is specified,\n"
    "    zqto -troff, soelim | eqn -Tps -d$$ | troff -Tps, and dzq.\n"
    "\n"
    "  The current directory is used for writing temporary files.  Errors are\n"
    "  left in zqxerr.{tex,log,dvi}.\n"
    "\n"
    "  If the file named in $ZQTEXPRE (zqtexpre.tex by default) exists, it is\n"
    "  prepended to the output in tex mode.\n"
    "\n"
    "Report bugs to the pemu developers.\n";

constexpr const char *version_text =
    "figlabel (pemu) 4.12.7\n"
    "Written by the pemu developers,\n"
    "after the label tools that come with Figura.\n";

// Cuts without a message. A TeX command that still fills all 255 characters is refused later by
// run_tex, which needs room for the file name.
void cut_to_limit(std::string &text) {
    if (text.size() > command_limit) text.resize(command_limit);
}

[[noreturn]] void usage_and_exit() {
    std::fprintf(stderr, "Usage: %s [-tex[=<program>]|-troff[=<program>]] ZQFILE ZQXFILE.\n", globals.progname);
    std::fputs(help_text, stderr);
    finish(0);
}

// Compares only the beginning, after one or two dashes, so -tex, --tex and --tex=latex all match
// "tex". Reading the value is left to option_value.
bool begins_with_option(std::string_view arg, std::string_view name) {
    std::string single = "-" + std::string(name);
    return arg.starts_with(single) || arg.starts_with("-" + single);
}

}  // namespace

// kpathsea looks in the environment first, then in texmf.cnf.
std::optional<std::string> kpathsea_variable(const char *name) {
    char *value = kpse_var_value(name);
    // kpse_var_value hands over allocated memory, so the text is copied before it is freed. A
    // variable set to nothing counts as unset, which lets the callers' defaults apply.
    if (value == nullptr) return std::nullopt;
    std::string result = value;
    std::free(value);
    if (result.empty()) return std::nullopt;
    return result;
}

// TEX wins over ZQXMAINCMD, and plain tex is the last resort. The options are added only to this
// default; a command given with -tex= replaces the whole text and has to bring its own.
std::string default_tex_command() {
    auto program = kpathsea_variable("TEX");
    if (!program) program = kpathsea_variable("ZQXMAINCMD");
    std::string command = program.value_or("tex");
    cut_to_limit(command);
    command += tex_command_options;
    cut_to_limit(command);
    return command;
}

// Returns nullopt when no "=" follows the name, but an empty string when nothing follows the "=",
// so callers can tell -tex from -tex=.
std::optional<std::string> option_value(std::string_view arg, std::string_view name) {
    std::string double_dash = "--" + std::string(name) + "=";
    std::string single_dash = double_dash.substr(1);
    std::string_view value;
    if (arg.starts_with(double_dash)) {
        value = arg.substr(double_dash.size());
    } else if (arg.starts_with(single_dash)) {
        value = arg.substr(single_dash.size());
        // With a single dash a doubled sign is accepted as well: -tex==latex gives latex.
        if (value.starts_with('=')) value.remove_prefix(1);
    } else {
        return std::nullopt;
    }
    // A leading quote is dropped together with the last character, so 'latex -x' becomes latex -x.
    // A lone quote gives an empty value.
    if (value.starts_with('\'') || value.starts_with('"')) {
        value.remove_prefix(1);
        if (!value.empty()) value.remove_suffix(1);
    }
    std::string result(value);
    cut_to_limit(result);
    return result;
}

// How a file name appears in messages: quoted, as a user would type it, when it has a blank.
std::string shown_name(const std::string &file) {
    if (file.find(' ') == std::string::npos || file.starts_with('"')) return file;
    return "\"" + file + "\"";
}

// Arguments take effect from left to right, so a later mode option overrides an earlier one, and
// help or version ends the run before later arguments are looked at.
void parse_arguments(int argc, char **argv) {
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (begins_with_option(arg, "help")) {
            usage_and_exit();
        } else if (begins_with_option(arg, "version")) {
            std::fputs(version_text, stdout);
            finish(0);
        } else if (begins_with_option(arg, "debug")) {
            globals.debug = true;
        } else if (begins_with_option(arg, "troff")) {
            globals.mode = label_mode::troff;
            globals.command = option_value(arg, "troff").value_or(default_troff_command);
        } else if (begins_with_option(arg, "tex")) {
            globals.mode = label_mode::tex;
            // Without a value, globals.command stays as it is.
            if (auto value = option_value(arg, "tex")) globals.command = *value;
        } else if (arg.starts_with('-')) {
            // A file name that begins with a dash also ends up here; written as ./-name it is
            // taken as a file.
            std::fprintf(stderr, "%s: Invalid option: %s.\n", globals.progname, argv[i]);
            try_help_and_exit();
        } else if (files == 0) {
            globals.zqfile = arg;
            ++files;
        } else if (files == 1) {
            globals.zqxfile = arg;
            ++files;
        } else {
            std::fprintf(stderr, "%s: Extra argument %s.\n", globals.progname, argv[i]);
            try_help_and_exit();
        }
    }
    if (files < 2) {
        std::fprintf(stderr, "%s: Need exactly two file arguments.\n", globals.progname);
        try_help_and_exit();
    }
}
