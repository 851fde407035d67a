// Atoms and window properties through which running instances find each
// other.
#include "frame/client.h"

#include <X11/Xatom.h>

namespace {

// Lets running instances find each other through X properties. atoms_intern turns the names into
// atoms once and remembers the display, and it must run before the accessors or the two publishing
// functions are used. One function adds a window to a list on the root window, the other puts the
// document's name on a window. The accessors pick atoms by position, so the order of these names
// must match their indexes.
const char *const atom_names[] = {"PEMU_WINDOWS", "DVI_NAME", "SRC_GOTO", "RELOAD", "NEWDOC",
                                  "NEWPAGE",      "RAISE",    "FIND_STRING", "REREAD_PREFS"};
constexpr int atom_count = sizeof atom_names / sizeof atom_names[0];
Atom atoms[atom_count];
Display *atom_display = nullptr;

} // namespace

void atoms_intern(Display *dpy) {
    atom_display = dpy;
    // All names go to the server in one request. False makes it create the atoms that do not exist
    // yet.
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
    // Prepending keeps the entries of other instances and puts this window before them. The type
    // and format must equal those already on the property, or the server rejects the change.
    XChangeProperty(atom_display, DefaultRootWindow(atom_display), atom_pemu_windows(), atom_pemu_windows(), 32,
                    PropModePrepend, reinterpret_cast<unsigned char *>(&data), 1);
}

void publish_dvi_name(Window w, const std::string &name) {
    // The length includes the terminating null: "a.dvi" is sent as 6 bytes.
    XChangeProperty(atom_display, w, atom_dvi_name(), atom_dvi_name(), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(name.c_str()), static_cast<int>(name.size() + 1));
    // Without the flush the request could wait in Xlib's buffer, and other instances would still
    // see the old name.
    XFlush(atom_display);
}
