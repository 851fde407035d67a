// ~/.pemurc as a viewer reads it at start-up, then saved again at exit: as
// ~/.pemurc.tmp for the other instances and in full, unless its first line
// says the user wrote it. What a full save wrote must read back as the
// settings that were saved.
#include <X11/Xresource.h>

#include <cstdlib>

#include "base/resources.h"
#include "services/preferences.h"
#include "tests/fuzz/fuzz-support.h"

// libX11's quark lookup compares names by memcmp, which the sanitizer checks
// over the whole length asked for, also past the first difference; with the
// quark table grown by many inputs, a quark at the end of one of its blocks
// is then taken for an over-read. Only the bytes really compared count.
extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::init();
    static bool home = (setenv("HOME", fuzz::own_directory().c_str(), 1), XrmInitialize(), true);
    (void)home;
    resource.no_init_file = False;
    resource.remember_window_size = False;
    const std::string path = fuzz::own_directory() + "/.pemurc";
    fuzz::write_file(path, data, size);
    fuzz::surviving_fatal_errors([&] {
        read_user_preferences(nullptr, ".pemurc");
        store_preference(nullptr, "shrinkFactor", "%d", 3);
        save_user_preferences(false);
        bool written = false;
        save_user_preferences(true, &written);
        if (written) {
            XrmDatabase back = XrmGetFileDatabase(path.c_str());
            bool same = preference_entries(back) == preference_entries(prefs_db);
            if (back != nullptr)
                XrmDestroyDatabase(back);
            if (!same)
                std::abort(); // a setting was lost or changed on the way
        }
    });
    if (prefs_db != nullptr)
        XrmDestroyDatabase(prefs_db);
    prefs_db = nullptr;
    return 0;
}
