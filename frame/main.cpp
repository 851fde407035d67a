// pemu: a DVI previewer for the X Window System.
#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <Xm/Xm.h>
#include <Xm/Display.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/kpse-glue.h"
#include "base/messages.h"
#include "base/signals.h"
#include "base/util.h"
#include "frame/actions.h"
#include "frame/events.h"
#include "frame/pemu.h"
#include "frame/resource-tables.h"
#include "gui/default-fonts.h"
#include "gui/file-selector.h"
#include "gui/topic-window.h"
#include "services/client.h"
#include "services/file-history.h"
#include "services/preferences.h"

namespace {

// The start-up request only records the name: the per-file start-up runs
// from main, outside the dialog's callback, so that the toolkit's own work
// (destroying widgets among it) goes on.
std::string startup_choice;

// Main waits on the string as well as the flag, so an empty name would leave it waiting for
// another choice.
void startup_file_chosen(const char *name, void *) {
    startup_choice = name;
    globals.ev.flags |= EV_NEWDOC;
}

filesel_callback startup_request = {"Pemu: Open file", "Open file:", "OK", "Cancel", nullptr, "*.dvi",
                                    true, true, startup_file_chosen, nullptr};


// Gives what follows the last slash: "/usr/bin/pemu" becomes "pemu", and a name without a slash
// comes back whole.
std::string base_name_of(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// When the environment names a locale the C library lacks, the first call returns null and changes
// nothing, so the second call asks for the locale in force. LC_NUMERIC goes back to "C" last,
// because numbers read and printed through the C library must keep the point as decimal sign.
void set_locale() {
    const char *loc = std::setlocale(LC_ALL, "");
    if (loc == nullptr)
        loc = std::setlocale(LC_ALL, nullptr);
    globals.orig_locale = loc ? loc : "C";
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace

int main(int argc, char **argv) {
    startup_args args;
    init_global_state();
    install_layer_hooks();
    // Set before anything is printed, since the message functions put this name in front of their
    // text.
    globals.program_name = base_name_of(argv[0]);

    // A copy of the command line for the second parse, on top of the
    // preferences file.
    std::vector<std::string> arg_copy(argv, argv + argc);

    scan_early_options(argc, argv);
    warn_unstable_version();
    setup_sigalarm();

    // The variable acts from here on, before the resources are known. The debug option is later
    // or-ed in, so neither source removes the other's bits: 16 here and 32 there give 48.
    globals.debug = parse_debugging_option(std::getenv("PEMUDEBUG"));

    // Xt takes the options it recognises out of argc and argv. The loop over the arguments below
    // relies on that, and it is why the copy had to be taken earlier.
    globals.widgets.top_level = XtInitialize(const_cast<char *>(globals.program_name.c_str()),
                                             const_cast<char *>("Pemu"), options, options_count, &argc, argv);
    G_app_context = XtWidgetToApplicationContext(globals.widgets.top_level);
    XtAppAddActions(G_app_context, get_action_table(), get_num_actions());
    XtAppAddActions(G_app_context, get_magnifier_actions(), get_num_magnifier_actions());
    register_topic_window_actions(G_app_context);

    set_locale();

    const char *file_arg = nullptr;
    // At most one page and one file are accepted, in either order; a second of either kind ends
    // with the usage text. "+5 paper.dvi" gives page "5".
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        bool is_page = a[0] == '+';
        if ((is_page && args.has_page_arg) || (!is_page && file_arg != nullptr)) {
            pemu_error("Unrecognized option `%s'.", a);
            show_usage_and_exit(1);
        }
        if (is_page) {
            args.has_page_arg = true;
            args.page_arg = a + 1;
        } else {
            file_arg = a;
        }
    }

    G_display = XtDisplay(globals.widgets.top_level);
    // Children must not inherit the X connection.
    prep_fd(ConnectionNumber(G_display), false);
    G_screen = XtScreen(globals.widgets.top_level);
    // Registered ahead of the resource fetches, which need the converter for any resource of this
    // type.
    XtSetTypeConverter(XtRString, XtRBool3, cvt_string_to_bool3, nullptr, 0, XtCacheNone, nullptr);
    // Keeps Motif from destroying or unmapping the shell by itself when the window manager asks to
    // close it.
    XtVaSetValues(globals.widgets.top_level, XmNdeleteResponse, XmDO_NOTHING, nullptr);
    Widget xm_display = XmGetXmDisplay(G_display);
    XtVaSetValues(xm_display, XmNdragInitiatorProtocolStyle, XmDRAG_NONE, XmNdragReceiverProtocolStyle,
                  XmDRAG_NONE, nullptr);

    // A first, small fetch: whether to read the preferences file must be known before that file is
    // merged and the full set is fetched.
    XtGetApplicationResources(globals.widgets.top_level, &resource, no_init_file_resource,
                              no_init_file_resource_count, nullptr, 0);
    if (!resource.no_init_file)
        read_user_preferences(globals.widgets.top_level, ".pemurc");
    XrmDatabase db = XtDatabase(G_display);

    // XrmParseCommand removes the entries it uses, so it gets an array of its own, null-terminated
    // like argv, whose pointers lead into arg_copy.
    std::vector<char *> second(arg_copy.size() + 1, nullptr);
    for (size_t i = 0; i < arg_copy.size(); ++i)
        second[i] = arg_copy[i].data();
    int second_argc = static_cast<int>(arg_copy.size());
    XrmParseCommand(&db, options, static_cast<int>(options_count), "pemu", &second_argc, second.data());
    // Once every source of resources is in, and in the locale's character set.
    install_default_fonts(globals.widgets.top_level);

    XtGetApplicationResources(globals.widgets.top_level, &resource, application_resources,
                              application_resources_count, nullptr, 0);
    // Zero is corrected in the resource itself. A negative value stays there and only the window
    // gets 1: -3 leaves resource -3 and window factor 1.
    if (resource.shrink_factor == 0)
        resource.shrink_factor = 1;
    current_win.shrinkfactor = resource.shrink_factor > 0 ? resource.shrink_factor : 1;
    globals.curr_use_color = resource.use_color;
    globals.curr_gamma = resource.gamma;
    globals.curr_paper = resource.paper ? resource.paper : "";

    globals.debug |= parse_debugging_option(resource.debug_arg);
    // The kpathsea categories start at bit 6, so the shift brings them down to bit 0: DBG_STAT,
    // 0x40, becomes 1.
    kpse_set_debug_mask(globals.debug >> 6);
    if (globals.debug != 0)
        std::fprintf(stderr, "KPATHSEA_DEBUG = %d\n", static_cast<int>(kpse_get_debug_mask()));

    split_mfmode();
    kpse_start(argv[0], resource.pixels_per_inch, resource.mfmode, resource.alt_font);

    // Comes after the kpathsea mask is set, which therefore keeps its earlier value. DBG_ALL
    // leaves out DBG_BATCH.
    if (resource.regression)
        globals.debug = DBG_ALL;

    intern_protocol_atoms(G_display);
    check_resource_values();
    debug_line(DBG_FILES, "file history: |%s|", resource.file_history ? resource.file_history : "");
    file_history_init();

    if (file_arg != nullptr) {
        std::string name = open_dvi_file_checked(file_arg, false);
        if (name.empty())
            pemu_exit(1);
        start_viewer_for_file(name.c_str(), &args);
    }
    if (resource.no_file_arg_use_history) {
        int page = 0;
        std::string name = file_from_history(&page);
        if (!name.empty()) {
            debug_line(DBG_FILES, "got from history: |%s|", name.c_str());
            // The history counts pages from 0 and the page argument from 1, so page 4 is passed as
            // "5". This replaces a page given on the command line.
            args.has_page_arg = true;
            args.page_arg = std::to_string(page + 1);
            start_viewer_for_file(name.c_str(), &args);
        }
    }
    // Signals end pemu in order while it waits for the choice, too.
    setup_signal_handlers();
    popup_file_selector(globals.widgets.top_level, &startup_request);
    // The loop tests the name, not the return of read_events, which alone does not prove that a
    // file was chosen.
    while (startup_choice.empty())
        read_events(EV_NEWDOC);
    // The request is served right here, so it must not still be pending when the viewer starts.
    globals.ev.flags &= ~EV_NEWDOC;
    start_viewer_for_file(startup_choice.c_str(), &args);
}
