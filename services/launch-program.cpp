// Local link targets go to the viewer of their MIME type. The viewer command
// is the user's shell template; the file name reaches it only as $1, so that
// no name from a document is ever read as shell code.
#include "services/launch-program.h"

#include <sys/stat.h>

#include <kpathsea/kpathsea.h>
#include <string>
#include <vector>

#include "base/string-utils.h"
#include "base/fork-process.h"
#include "base/globals.h"
#include "base/messages.h"
#include "base/notices.h"
#include "base/util.h"
#include "dvi/dvi-init.h"
#include "services/browser.h"
#include "services/mailcap.h"
#include "services/mime-types.h"

namespace {

// The file the target names, as the viewer should get it.
std::string local_path(const std::string &local) {
    // Each failed step falls back to the name in hand: a file that isn't found returns the link's
    // own text, and one that can't be canonicalized returns the name as found. The caller
    // therefore gets a name in each case, though not necessarily one of an existing file.
    struct stat status;
    std::optional<std::string> found = find_file(local.c_str(), &status, kpse_program_text_format);
    if (!found) {
        pemu_warning("Couldn't find file %s; passing to application unchanged.", printable_special(local).c_str());
        return local;
    }
    std::optional<std::string> canonical = my_realpath(*found);
    if (!canonical) {
        pemu_warning("Couldn't canonicalize %s to full path - returning unexpanded.",
                     printable_special(*found).c_str());
        return *found;
    }
    return *canonical;
}

// The help text includes a sample mailcap line built from the type that failed, so for image/png
// it begins "image/png; ".
void no_viewer_popup(const std::string &path, const char *type) {
    std::string help = std::string("Please assign an application to the MIME type `") + type +
                       "' in your ~/.mailcap file. E.g. if you want to view the file with netscape, add the "
                       "following line to your ~/.mailcap:\n" +
                       type + "; netscape -raise  -remote 'openURL(%s,new-window)'\n\n";
    popup_notice(globals.widgets.top_level, MSG_WARNING, help.c_str(),
                 "Could not determine an application for the file %s, MIME type `%s'.",
                 printable_special(path).c_str(), type);
}

} // namespace

// A target with no local part goes to the browser. Otherwise the path decides the MIME type, the
// type picks the mailcap row, and the row's command becomes the script to run.
void launch_program(const char *name) {
    debug_line(DBG_HTEX, "launch_program called with |%s|", name);
    std::optional<std::string> local = link_local_part(name);
    if (!local) {
        launch_browser(name);
        return;
    }
    std::string path = local_path(*local);
    const char *type = figure_mime_type(path.c_str());
    pemu_assert(type != nullptr, "figure_mime_type() should have returned a valid type (eventually a fallback)");
    // The same guarded name serves the row's test and the viewer, so both see a leading "-" as
    // part of a file name.
    std::string file = positional_file_argument(path);
    std::string format;
    bool needs_terminal = false;
    std::optional<std::string> viewer = mime_get_viewer(type, format, needs_terminal, file);
    if (!viewer) {
        no_viewer_popup(path, type);
        return;
    }
    // With format "%s", a viewer "xv %s" becomes the script xv "$1"; the name itself is never
    // pasted into it.
    std::string script = positional_shell_script(*viewer, format);
    if (needs_terminal)
        script = "xterm -e " + script;
    debug_line(DBG_HTEX, "execv(\"/bin/sh -c %s\")", script.c_str());
    // After the script, "sh" fills $0, which makes file $1. Without that word the file would land
    // in $0 and "$1" would be empty.
    fork_process("/bin/sh", false, globals.dvi_file.dirname, nullptr, nullptr,
                 {"/bin/sh", "-c", script, "sh", file});
}

void install_viewer_launchers() {
    // Until these entries are filled, link following answers such targets with a "not available
    // yet" notice.
    link_services.launch_browser = launch_browser;
    link_services.launch_program = launch_program;
}
