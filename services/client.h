// Atoms and window properties through which running instances find each
// other, and the requests a new invocation hands to one of them.
#ifndef PEMU_SERVICES_CLIENT_H
#define PEMU_SERVICES_CLIENT_H

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

// Interns the protocol's atoms (a failure is fatal); before anything below.
void intern_protocol_atoms(Display *dpy);
Atom atom_pemu_windows();
Atom atom_dvi_name();
Atom atom_src_goto();
Atom atom_reload();
Atom atom_newdoc();
Atom atom_newpage();
Atom atom_raise();
Atom atom_find_string();
Atom atom_reread_prefs();

// XGetWindowProperty or get_property_checked.
using property_reader = int (*)(Display *, Window, Atom, long, long, Bool, Atom, Atom *, int *, unsigned long *,
                                unsigned long *, unsigned char **);

// Reads a whole format-8 property whose type is its own atom into value
// and returns its length in bytes: 0 when it is missing, of another type
// or format, or the window is gone. status, when given, gets the reader's
// last result (BadWindow from get_property_checked for a vanished window).
size_t property_get_data(Window w, Atom property, std::string &value, property_reader reader = XGetWindowProperty,
                         int *status = nullptr);

// The window ids of PEMU_WINDOWS, most recently active first; a list of
// the right type in a wrong format is deleted.
std::vector<Window> get_instance_windows();

// Puts this instance's top-level window first in PEMU_WINDOWS; a missing
// list is created and one of another type or format replaced.
void prepend_instance_window(Window w);
// Removes every occurrence of the window from PEMU_WINDOWS and, with
// prepend, puts it first (creating the list when it is missing); without
// prepend, a list left empty is deleted and a missing one stays missing.
void update_instance_list(Window w, bool prepend);
// Writes DVI_NAME (the name with its NUL) on the top-level window.
void publish_dvi_name(Window w, const std::string &name);
// A request: value without NUL, type the atom itself, format 8; flushed.
void set_string_property(const std::string &value, Atom atom, Window w);

// The first listed instance that shows this instance's DVI file (with
// match_file) or any file; 0 when there is none. Windows that are gone
// are taken off the list; callback, when given, sees every instance.
Window find_running_instance(bool match_file, void (*callback)(Window) = nullptr);

int get_property_checked(Display *dpy, Window w, Atom property, long offset, long length, Bool del, Atom req_type,
                         Atom *actual_type, int *actual_format, unsigned long *nitems, unsigned long *bytes_after,
                         unsigned char **data);
int bad_window_error_handler(Display *dpy, XErrorEvent *event);

// The -unique hand-over of dvi_name: RELOAD to an instance showing it,
// else NEWDOC to any, then RAISE and, with a page argument, NEWPAGE ("+"
// for an empty one) and RAISE again. False when no instance runs.
bool hand_over_file(const std::string &dvi_name, const std::string *page_arg);
// "%d:%d %s" of a -sourceposition argument, with a file name containing
// "/" made absolute and normalised; none without a file name.
std::optional<std::string> source_position_value(const char *arg, const char *expanded_label);
// SRC_GOTO then RAISE; an argument without a file name is fatal.
void send_source_position(const char *arg, Window w);
// FIND_STRING then RAISE.
void send_find_string(const char *text, Window w);

// A NEWPAGE value: "+" for the last page, else a decimal number in full.
// Numbers beyond 64 bits saturate, so that page arithmetic cannot wrap.
struct newpage_request {
    enum { LAST, NUMBER, INVALID } kind = INVALID;
    long long number = 0; // 1-based, with NUMBER
};
newpage_request parse_newpage_value(const std::string &value);

#endif
