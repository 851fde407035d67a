// Atoms and window properties through which running instances find each
// other.
#include "services/client.h"

#include <X11/Xatom.h>

#include <vector>

namespace {

const char *const atom_names[] = {"PEMU_WINDOWS", "DVI_NAME", "SRC_GOTO", "RELOAD", "NEWDOC",
                                  "NEWPAGE",      "RAISE",    "FIND_STRING", "REREAD_PREFS"};
constexpr int atom_count = sizeof atom_names / sizeof atom_names[0];
Atom atoms[atom_count];
Display *atom_display = nullptr;

} // namespace

void atoms_intern(Display *dpy) {
    atom_display = dpy;
    XInternAtoms(dpy, const_cast<char **>(atom_names), atom_count, False, atoms);
}

Atom atom_pemu_windows() { return atoms[0]; }
Atom atom_dvi_name() { return atoms[1]; }
Atom atom_src_goto() { return atoms[2]; }
Atom atom_reload() { return atoms[3]; }
Atom atom_newdoc() { return atoms[4]; }
Atom atom_newpage() { return atoms[5]; }
Atom atom_raise() { return atoms[6]; }
Atom atom_find_string() { return atoms[7]; }
Atom atom_reread_prefs() { return atoms[8]; }

void prepend_instance_window(Window w) {
    // Format-32 properties travel as arrays of C long.
    long data = static_cast<long>(w);
    XChangeProperty(atom_display, DefaultRootWindow(atom_display), atom_pemu_windows(), atom_pemu_windows(), 32,
                    PropModePrepend, reinterpret_cast<unsigned char *>(&data), 1);
}

void publish_dvi_name(Window w, const std::string &name) {
    XChangeProperty(atom_display, w, atom_dvi_name(), atom_dvi_name(), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(name.c_str()), static_cast<int>(name.size() + 1));
    XFlush(atom_display);
}

namespace {

// Holds the server while the list is read and rewritten, so that an instance
// starting meanwhile cannot have its window overwritten by the stale copy.
class server_grab {
  public:
    explicit server_grab(Display *dpy) : dpy_(dpy) { XGrabServer(dpy_); }
    ~server_grab() { XUngrabServer(dpy_); }
    server_grab(const server_grab &) = delete;
    server_grab &operator=(const server_grab &) = delete;

  private:
    Display *dpy_;
};

void rewrite_instance_list(Window root, Window w, bool prepend) {
    server_grab grab(atom_display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(atom_display, root, atom_pemu_windows(), 0, 1L << 20, False, atom_pemu_windows(), &type,
                           &format, &count, &after, &data) != Success)
        return;
    if (type != atom_pemu_windows() || format != 32) {
        if (data)
            XFree(data);
        return;
    }
    // Format-32 data arrives as an array of C long.
    const long *ids = reinterpret_cast<const long *>(data);
    std::vector<long> kept;
    if (prepend)
        kept.push_back(static_cast<long>(w));
    for (unsigned long i = 0; i < count; ++i)
        if (static_cast<Window>(ids[i]) != w)
            kept.push_back(ids[i]);
    XFree(data);
    if (kept.empty())
        XDeleteProperty(atom_display, root, atom_pemu_windows());
    else
        XChangeProperty(atom_display, root, atom_pemu_windows(), atom_pemu_windows(), 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(kept.data()), static_cast<int>(kept.size()));
}

} // namespace

void update_instance_list(Window w, bool prepend) {
    if (atom_display == nullptr)
        return;
    rewrite_instance_list(DefaultRootWindow(atom_display), w, prepend);
    // A round trip, not a flush: this runs on the way out, and a request
    // still queued in the socket when the process ends may be served after
    // another instance has listed itself, or after someone has seen us exit.
    XSync(atom_display, False);
}
