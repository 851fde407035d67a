// Switching to a document picked from a history.
#include "services/document-switch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/globals.h"
#include "base/notices.h"
#include "base/util.h"
#include "dvi/dvi-init.h"

// Resolves the name, checks the file through a handle of its own, and only then replaces the
// current document. Nothing is loaded here: the new name and the EV_NEWDOC flag leave that to the
// event loop, so started does not yet mean displayed.
switch_result switch_to_document(const char *name) {
    bool tried_dvi_ext = true;
    std::string path = resolve_dvi_name(name, true, false, &tried_dvi_ext, true);
    if (path.empty())
        return switch_result::not_found;
    FILE *fp = fopen_regular_file(path.c_str(), "rb");
    if (fp == nullptr) {
        popup_notice(globals.widgets.top_level, MSG_ERROR, nullptr, "Could not open `%s': %s.\n", path.c_str(),
                     file_error_text(errno));
        return switch_result::unreadable;
    }
    dvi_header header;
    dvi_error_code err = DVI_OK;
    bool good = check_dvi_file(fp, header, &err);
    // Closed before the verdict is looked at, so that both outcomes release the handle; err still
    // holds the reason.
    std::fclose(fp);
    if (!good) {
        popup_notice(globals.widgets.top_level, MSG_ERROR, nullptr, "Could not open `%s': %s.\n", path.c_str(),
                     get_dvi_error(err));
        return switch_result::unreadable;
    }
    close_dvi_file();
    set_dvi_name(path);
    globals.ev.flags |= EV_NEWDOC;
    return switch_result::started;
}
