// Test driver for the browser launcher and the viewers of link targets: runs
// them in the real event loop and reports popups and status texts on
// standard output, one line each ("popup {json}", "status TEXT").
//
//   browser LIST | browser -        the wwwBrowser resource (- for unset)
//   dir PATH                        the DVI file's directory (with "/")
//   launch ADDRESS                  launch_browser
//   program NAME                    launch_program
//   children | fds | ping | quit    children waited for, open descriptors

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "base/children.h"
#include "base/globals.h"
#include "base/messages.h"
#include "base/notices.h"
#include "base/resources.h"
#include "services/browser.h"
#include "services/launch-program.h"
#include "tests/services/driver-loop.h"
#include "tests/services/driver-report.h"

namespace {

void on_status(int, const std::string &text) { say("status " + text); }

int open_descriptors() {
    int n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (dirent *e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n - 1; // the directory's own
}

std::string browser;

void run_command(const std::string &line) {
    std::istringstream in(line);
    std::string cmd, rest;
    in >> cmd;
    std::getline(in >> std::ws, rest);
    if (cmd == "browser") {
        browser = rest;
        resource.browser = rest == "-" ? nullptr : browser.data();
        say("set");
    } else if (cmd == "dir") {
        globals.dvi_file.dirname = rest;
        say("set");
    } else if (cmd == "launch") {
        launch_browser(rest.c_str());
        say("launched");
    } else if (cmd == "program") {
        launch_program(rest.c_str());
        say("launched");
    } else if (cmd == "children") {
        int n = 0;
        for (child_rec *c = child_recs; c != nullptr; c = c->next)
            ++n;
        say("children " + std::to_string(n));
    } else if (cmd == "fds") {
        say("fds " + std::to_string(open_descriptors()));
    } else if (cmd == "ping") {
        say("pong");
    } else if (cmd == "quit") {
        std::exit(0);
    }
}

} // namespace

int main(int argc, char **argv) {
    init_global_state();
    globals.program_name = "pemu";
    if (const char *debug = std::getenv("PEMU_DRIVER_DEBUG"))
        globals.debug = parse_debugging_option(debug);
    notice_procs.popup = report_popup;
    notice_procs.status = on_status;
    install_viewer_launchers();
    run_driver_loop<run_command>(argc, argv);
}
