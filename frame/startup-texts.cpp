// The texts of the options that print and exit: help, licence, version
// and the usage text built from the option table.
#include "frame/pemu.h"

#include <Xm/Xm.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/kpse-glue.h"
#include "base/messages.h"
#include "frame/resource-tables.h"

namespace {

// ---------------------------------------------------------------- texts

const char licence_summary[] =
    "This program is free software, distributed under the terms of the MIT licence;\n"
    "type `pemu -license' for the full text. There is NO WARRANTY, to the extent\n"
    "permitted by law.\n\n";

const char bug_report_text[] =
    "Please report bugs to the pemu developers at <pemu-bugs@lists.pemu.example.org>.\n\n";

const char licence_text[] =
    "Copyright (c) the pemu developers\n"
    "\n"
    "Permission is hereby granted, free of charge, to any person obtaining a copy\n"
    "of this software and associated documentation files (the \"Software\"), to deal\n"
    "in the Software without restriction, including without limitation the rights\n"
    "to use, copy, modify, merge, publish, distribute, sublicense, and/or sell\n"
    "copies of the Software, and to permit persons to whom the Software is\n"
    "furnished to do so, subject to the following conditions:\n"
    "\n"
    "The above copyright notice and this permission notice shall be included in\n"
    "all copies or substantial portions of the Software.\n"
    "\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR\n"
    "IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,\n"
    "FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE\n"
    "AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER\n"
    "LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,\n"
    "OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE\n"
    "SOFTWARE.\n";

// One hint per option that takes an argument, in table order. " " leaves the
// option out, "x" replaces it by the next replacement, "^name" adds the
// following hint as an entry of its own behind option name.
const char *const usage_hints[] = {
    " ",              // -geometry
    " ",              // -font
    " ",              // -fn
    "shrink",         // -s
    "density",        // -S
    " ",              // -density
    "float",          // -gamma
    "color",          // -rulecolor
    "pixels",         // -p
    "dimen",          // -margins
    "dimen",          // -sidemargin
    "dimen",          // -topmargin
    "dimen",          // -offsets
    "dimen",          // -xoffset
    "dimen",          // -yoffset
    "papertype",      // -paper
    "font",           // -altfont
    "mode-def",       // -mfmode
    "editor",         // -editor
    "linenumber[ ]*filename", // -sourceposition
    "string",         // -findstring
    "charset",        // -text-encoding
    "^-l", "-rv",
    "secs",           // -watchfile
    "flag",           // -expertmode
    "x",              // -mgs
    " ", " ", " ", " ", " ", // -mgs1 .. -mgs5
    "color",          // -fg
    " ",              // -foreground
    "color",          // -bg
    " ",              // -background
    "color",          // -hl
    "color",          // -cr
    "^-cr", "-display <host:display>",
    "^-cr", "-geometry <geometry>",
    "geometry",       // -icongeometry
    "^-icongeometry", "-iconic",
    "^-icongeometry", "-font <font>",
    "string",         // -pausespecial
    "pixels",         // -wheelunit
    "0|1|2",          // -mousemode
    "0|1|2",          // -postscript
    "path",           // -interpreter
    "monochrome|grayscale|color", // -gspalette
    "path",           // -dvipspath
    "path",           // -ps2pdfpath
    "bitmask|string[,string ...]", // -debug
    "0|1|2|3",        // -linkstyle
    "color",          // -linkcolor
    "color",          // -visitedlinkcolor
    "WWWbrowser",     // -browser
    "anchor",         // -anchorposition
    nullptr,
};
// Used up in order by the "x" hints. The table above has one of these, for -mgs, so one entry is
// enough; another "x" needs another entry here.
const char *const usage_replacements[] = {"-mgs[n] <size>"};

// Ignores case, so options that differ only in case are ordered by what follows: [-S <density>]
// comes before [-s <shrink>] because d sorts before s. The casts are needed because tolower is
// undefined for negative char values.
bool usage_less(const std::string &a, const std::string &b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

// Text beyond 80 characters is cut off, which leaves room in buf for the brackets.
std::string bracketed(const char *text) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "[%.80s]", text);
    return buf;
}

// Walks the option table and the hints side by side. The hint pointer moves on only for options
// with a separate argument and for caret entries, so a new option that takes an argument needs its
// hint at the matching place; otherwise the hints after it go to the wrong options.
std::vector<std::string> usage_entries() {
    std::vector<std::string> entries;
    const char *const *hint = usage_hints;
    size_t replacement = 0;
    for (Cardinal i = 0; i < options_count; ++i) {
        const XrmOptionDescRec &opt = options[i];
        // Options that start with another character, such as +, get no entry, and they use up no
        // hint even if they take an argument.
        if (opt.option[0] != '-')
            continue;
        // Only options whose value is the next argument have a hint. The others are listed by
        // their bare name.
        if (opt.argKind == XrmoptionSepArg) {
            pemu_assert(*hint != nullptr, "Too few elements in usageptr[]");
            const char *h = *hint++;
            // For -mgs this gives [-mgs[n] <size>], which stands for -mgs1 to -mgs5 as well; their
            // own hints are " " and leave them out.
            if (std::strcmp(h, "x") == 0) {
                entries.push_back(bracketed(usage_replacements[replacement++]));
            } else if (std::strcmp(h, " ") != 0) {
                // With both parts cut at 80 characters the entry has at most 165, five of them
                // brackets and the space, so it fits.
                char buf[200];
                std::snprintf(buf, sizeof buf, "[%.80s <%.80s>]", opt.option, h);
                entries.push_back(buf);
            }
        } else {
            entries.push_back(bracketed(opt.option));
        }
        // Adds entries for options that the table's walk would not show in this form. A loop,
        // because several can follow one option: after -cr come both -display and -geometry. Each
        // takes two places in the hints, the caret name and the text, hence the step of 2. An
        // option without an argument can have them too, as -l does.
        while (*hint != nullptr && (*hint)[0] == '^' && std::strcmp(*hint + 1, opt.option) == 0) {
            entries.push_back(bracketed(hint[1]));
            hint += 2;
        }
    }
    // Hints left over show that the two tables are out of step, for instance through a caret hint
    // whose option does not exist or stands elsewhere in the table; the loop above stops at such a
    // hint.
    pemu_assert(*hint == nullptr, "Too many elements in usageptr[]");
    pemu_assert(entries.size() <= 113, "Too many usage entries");
    // The walk needs table order, so sorting comes last. Being stable, it leaves entries that
    // compare equal in table order.
    std::stable_sort(entries.begin(), entries.end(), usage_less);
    return entries;
}

void print_version() {
    std::printf("%s version %s ", PEMU_EDITION, PEMU_VERSION_NUMBER);
    // xmUseVersion is 1000 times the major version plus the minor one, so 2003 prints as 2.3.
    std::printf("(%s, runtime version %d.%d)\n", motif_version_string(), xmUseVersion / 1000, xmUseVersion % 1000);
    std::printf("Libraries: %s, T1lib version %s\n", kpse_version(), "5.0.1");
}

} // namespace

// The compiled-in version without its what(1) marker.
const char *motif_version_string() {
    // The result points into a string constant, so callers have nothing to free.
    const char *v = XmVERSION_STRING;
    return std::strncmp(v, "@(#)", 4) == 0 ? v + 4 : v;
}

// ---------------------------------------------------------------- start-up texts

void show_usage_and_exit(int status) {
    std::vector<std::string> entries = usage_entries();
    std::string head = "Usage: pemu [+[<page>]]";
    std::fputs(head.c_str(), stdout);
    size_t col = head.size();
    for (const std::string &e : entries) {
        // An entry stays on the line if it ends by column 79, counting the space before it. The
        // head takes 23 columns, so a first entry of 55 characters still fits (23 + 1 + 55 = 79)
        // and one of 56 starts a new line.
        if (col + 1 + e.size() > 79) {
            std::printf("\n\t%s", e.c_str());
            col = 7 + e.size();
        } else {
            std::printf(" %s", e.c_str());
            col += 1 + e.size();
        }
    }
    std::printf("\n\t[dvi_file]\n");
    // Written out before pemu_exit, so that the text does not depend on how the program ends.
    std::fflush(stdout);
    pemu_exit(status);
    // Makes sure that control does not go back to the caller, whatever pemu_exit does.
    std::exit(status);
}

// Arguments are compared whole, so an abbreviation is not recognised here. The first option that
// prints a text ends the program, and the arguments after it are not looked at.
void scan_early_options(int argc, char **argv) {
    bool default_handler = false;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (!std::strcmp(a, "-help") || !std::strcmp(a, "-h") || !std::strcmp(a, "+help") ||
            !std::strcmp(a, "--help")) {
            std::printf("%s version %s\n", PEMU_EDITION, PEMU_VERSION);
            std::printf("A DVI file previewer for the X window system.\n\n");
            std::fputs(licence_summary, stdout);
            std::fputs(bug_report_text, stdout);
            show_usage_and_exit(0);
        } else if (!std::strcmp(a, "-license")) {
            std::fputs(licence_text, stdout);
            pemu_exit(0);
        } else if (!std::strcmp(a, "--version") || !std::strcmp(a, "-version") || !std::strcmp(a, "-v")) {
            print_version();
            pemu_exit(0);
        } else if (!std::strcmp(a, "--default-xerr-handler")) {
            // Does not end the scan, so a -help further on still prints its text.
            default_handler = true;
        }
    }
    // Xlib lets the handler be set before a display is opened, so it can catch errors from the
    // first request on. With the option given, Xlib's own handler stays, which prints the error
    // and exits.
    if (!default_handler)
        XSetErrorHandler(x_protocol_error_handler);
}

void warn_unstable_version() {
    const char *kind = nullptr;
    // The mark may stand anywhere in the version string. Development is tested first, so a version
    // with both marks is announced as unstable; one with neither prints nothing.
    if (std::strstr(PEMU_VERSION, "-cvs"))
        kind = "an unstable development";
    else if (std::strstr(PEMU_VERSION, "-beta"))
        kind = "a beta testing";
    if (kind == nullptr)
        return;
    std::printf("**********************************************************************\n");
    std::printf("%s version %s,\n%s version.\n\n", PEMU_EDITION, PEMU_VERSION, kind);
    std::printf("Stable versions are released by the pemu developers; please report bugs\n"
                "to <pemu-bugs@lists.pemu.example.org>.\n");
    std::printf("**********************************************************************\n");
}
