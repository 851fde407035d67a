// Atoms and window properties through which running instances find each
// other.
#ifndef PEMU_SERVICES_CLIENT_H
#define PEMU_SERVICES_CLIENT_H

#include <X11/Xlib.h>

#include <string>

void atoms_intern(Display *dpy);
Atom atom_pemu_windows();
Atom atom_dvi_name();
Atom atom_src_goto();
Atom atom_reload();
Atom atom_newdoc();
Atom atom_newpage();
Atom atom_raise();
Atom atom_find_string();
Atom atom_reread_prefs();

// Puts this instance's top-level window first in PEMU_WINDOWS on the root
// window (created when missing).
void prepend_instance_window(Window w);
// Removes every occurrence of the window from PEMU_WINDOWS and, with
// prepend, puts it first; a list left empty is deleted, a missing one stays
// missing.
void update_instance_list(Window w, bool prepend);
// Writes DVI_NAME (the name with its NUL) on the top-level window.
void publish_dvi_name(Window w, const std::string &name);

#endif
