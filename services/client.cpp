// Atoms and window properties through which running instances find each
// other, and the requests a new invocation hands to one of them.
#include "services/client.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/file-names.h"
#include "base/messages.h"
#include "dvi/dvi-init.h"
#include "services/source-special.h"

namespace {

const char *const atom_names[] = {"PEMU_WINDOWS", "DVI_NAME", "SRC_GOTO", "RELOAD", "NEWDOC",
                                  "NEWPAGE",      "RAISE",    "FIND_STRING", "REREAD_PREFS"};
constexpr int atom_count = sizeof atom_names / sizeof atom_names[0];
Atom atoms[atom_count];
Display *atom_display = nullptr;

// A property as Xlib delivers it: format-8 data as bytes, format-16 and
// format-32 data as arrays of C short and C long (8 bytes each on 64-bit
// machines, whatever the 4 bytes on the wire).
struct raw_property {
    Atom type = None;
    int format = 0;
    std::string bytes;
    std::vector<long> items;
};

void copy_items(raw_property &p, const unsigned char *data, unsigned long count) {
    if (p.format == 8) {
        p.bytes.assign(reinterpret_cast<const char *>(data), count);
    } else if (p.format == 16) {
        const short *values = reinterpret_cast<const short *>(data);
        p.items.assign(values, values + count);
    } else {
        const long *values = reinterpret_cast<const long *>(data);
        p.items.assign(values, values + count);
    }
}

// The whole property in one request, once an empty read has told its size:
// read in pieces, a concurrent writer could change it between them. A
// change between the two reads makes it start again.
std::optional<raw_property> fetch_property(Window w, Atom property, Atom type, property_reader reader,
                                           int *status) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, size = 0;
        unsigned char *data = nullptr;
        int rc = reader(atom_display, w, property, 0, 0, False, type, &actual, &format, &count, &size, &data);
        if (data != nullptr)
            XFree(data);
        if (status != nullptr)
            *status = rc;
        if (rc != Success || actual == None || format == 0)
            return std::nullopt;
        raw_property p;
        p.type = actual;
        p.format = format;
        if (type != AnyPropertyType && actual != type)
            return p;
        long words = static_cast<long>(std::min<unsigned long>((size + 3) / 4, LONG_MAX));
        unsigned long after = 0;
        Atom again_type = None;
        int again_format = 0;
        data = nullptr;
        rc = reader(atom_display, w, property, 0, words, False, type, &again_type, &again_format, &count, &after,
                    &data);
        if (status != nullptr)
            *status = rc;
        if (rc != Success) {
            if (data != nullptr)
                XFree(data);
            return std::nullopt;
        }
        bool same = again_type == actual && again_format == format && after == 0;
        if (same && data != nullptr)
            copy_items(p, data, count);
        if (data != nullptr)
            XFree(data);
        if (same)
            return p;
        if (again_type == None)
            return std::nullopt;
    }
    return std::nullopt;
}

Window root_window() { return DefaultRootWindow(atom_display); }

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

// PEMU_WINDOWS as ids; false when there is no list of that type. One of the
// right type in another format is none of ours to read: it is deleted.
bool read_instance_list(std::vector<Window> &ids) {
    ids.clear();
    std::optional<raw_property> p =
        fetch_property(root_window(), atom_pemu_windows(), atom_pemu_windows(), XGetWindowProperty, nullptr);
    if (!p || p->type != atom_pemu_windows()) {
        debug_line(DBG_CLIENT, "No \"pemu windows\" property found");
        return false;
    }
    if (p->format != 32) {
        debug_line(DBG_CLIENT, "\"PEMU_WINDOWS\" property had incorrect size; deleting it.");
        XDeleteProperty(atom_display, root_window(), atom_pemu_windows());
        return false;
    }
    for (long item : p->items)
        ids.push_back(static_cast<Window>(static_cast<unsigned long>(item) & 0xffffffffUL));
    return true;
}

void write_instance_list(const std::vector<Window> &ids) {
    // Format-32 data goes to Xlib as an array of C long, too.
    std::vector<long> items(ids.begin(), ids.end());
    XChangeProperty(atom_display, root_window(), atom_pemu_windows(), atom_pemu_windows(), 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(items.data()), static_cast<int>(items.size()));
}

// Takes the windows found gone off the list as it is now, not off the copy
// searched, so that entries written meanwhile by others stay.
void remove_gone_windows(const std::vector<Window> &gone) {
    {
        server_grab grab(atom_display);
        std::vector<Window> ids;
        if (!read_instance_list(ids))
            return;
        std::erase_if(ids, [&](Window id) { return std::find(gone.begin(), gone.end(), id) != gone.end(); });
        write_instance_list(ids);
    }
    XFlush(atom_display);
}

// What the error trap of get_property_checked looks for.
unsigned long checked_serial = 0;
bool bad_window_seen = false;
XErrorHandler previous_error_handler = nullptr;

// DVI_NAME counts its NUL; a value without one is compared as it stands.
bool shows_file(std::string name, const std::string &own) {
    if (!name.empty() && name.back() == '\0')
        name.pop_back();
    return name == own;
}

// The requests of an invocation that ends next must have been served: a
// client that closes its connection with events unread makes the server
// drop what it has not yet read from it.
void wait_until_served() { XSync(atom_display, False); }

} // namespace

void intern_protocol_atoms(Display *dpy) {
    atom_display = dpy;
    if (!XInternAtoms(dpy, const_cast<char **>(atom_names), atom_count, False, atoms))
        pemu_fatal("XtInternAtoms failed.");
    for (int i = 0; i < atom_count; ++i)
        debug_line(DBG_CLIENT, "Atom(%s) = %lu", atom_names[i], static_cast<unsigned long>(atoms[i]));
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

size_t property_get_data(Window w, Atom property, std::string &value, property_reader reader, int *status) {
    value.clear();
    std::optional<raw_property> p = fetch_property(w, property, property, reader, status);
    if (!p || p->type != property || p->format != 8)
        return 0;
    value = std::move(p->bytes);
    return value.size();
}

std::vector<Window> get_instance_windows() {
    std::vector<Window> ids;
    read_instance_list(ids);
    return ids;
}

void update_instance_list(Window w, bool prepend) {
    if (atom_display == nullptr)
        return;
    {
        server_grab grab(atom_display);
        std::vector<Window> ids;
        bool listed = read_instance_list(ids);
        if (!listed && !prepend)
            return;
        std::erase(ids, w);
        if (prepend)
            ids.insert(ids.begin(), w);
        if (ids.empty())
            XDeleteProperty(atom_display, root_window(), atom_pemu_windows());
        else
            write_instance_list(ids);
    }
    // A round trip, not a flush: this runs on the way out, and a request
    // still queued in the socket when the process ends may be served after
    // another instance has listed itself, or after someone has seen us exit.
    XSync(atom_display, False);
}

void publish_dvi_name(Window w, const std::string &name) {
    XChangeProperty(atom_display, w, atom_dvi_name(), atom_dvi_name(), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(name.c_str()), static_cast<int>(name.size() + 1));
    XFlush(atom_display);
}

void set_string_property(const std::string &value, Atom atom, Window w) {
    XChangeProperty(atom_display, w, atom, atom, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(value.data()), static_cast<int>(value.size()));
    XFlush(atom_display);
}

int get_property_checked(Display *dpy, Window w, Atom property, long offset, long length, Bool del, Atom req_type,
                         Atom *actual_type, int *actual_format, unsigned long *nitems, unsigned long *bytes_after,
                         unsigned char **data) {
    checked_serial = NextRequest(dpy);
    bad_window_seen = false;
    int rc = XGetWindowProperty(dpy, w, property, offset, length, del, req_type, actual_type, actual_format, nitems,
                                bytes_after, data);
    return bad_window_seen ? BadWindow : rc;
}

int bad_window_error_handler(Display *dpy, XErrorEvent *event) {
    if (event->serial == checked_serial && event->error_code == BadWindow) {
        bad_window_seen = true;
        return 0;
    }
    return previous_error_handler != nullptr ? previous_error_handler(dpy, event) : 0;
}

Window find_running_instance(bool match_file, void (*callback)(Window)) {
    std::vector<Window> ids = get_instance_windows();
    if (ids.empty())
        return 0;
    previous_error_handler = XSetErrorHandler(bad_window_error_handler);
    const std::string &own = get_dvi_property();
    debug_line(DBG_CLIENT, "My property: `%s'", own.c_str());
    Window selected = 0;
    std::vector<Window> gone;
    for (Window id : ids) {
        debug_line(DBG_CLIENT, "Checking window %08lx", id);
        std::string name;
        int status = Success;
        property_get_data(id, atom_dvi_name(), name, get_property_checked, &status);
        if (status == BadWindow) {
            debug_line(DBG_CLIENT, "Window %08lx: doesn't exist any more, deleting", id);
            gone.push_back(id);
            continue;
        }
        // Alive but showing no file (yet): kept, and asked nothing.
        if (name.empty()) {
            debug_line(DBG_CLIENT, "Window %08lx: no DVI_NAME", id);
            continue;
        }
        debug_line(DBG_CLIENT, "Window %08lx: property: `%s'", id, name.c_str());
        if (callback != nullptr)
            callback(id);
        if (selected == 0 && (!match_file || shows_file(name, own))) {
            selected = id;
            if (callback == nullptr)
                break;
        }
    }
    XSetErrorHandler(previous_error_handler);
    previous_error_handler = nullptr;
    if (!gone.empty())
        remove_gone_windows(gone);
    return selected;
}

bool hand_over_file(const std::string &dvi_name, const std::string *page_arg) {
    Window target = find_running_instance(true);
    if (target != 0) {
        set_string_property("", atom_reload(), target);
    } else {
        target = find_running_instance(false);
        if (target == 0)
            return false;
        set_string_property(dvi_name, atom_newdoc(), target);
    }
    set_string_property("", atom_raise(), target);
    if (page_arg != nullptr) {
        set_string_property(page_arg->empty() ? "+" : *page_arg, atom_newpage(), target);
        set_string_property("", atom_raise(), target);
    }
    wait_until_served();
    return true;
}

std::optional<std::string> source_position_value(const char *arg, const char *expanded_label) {
    src_spec spec;
    src_parse(arg, std::strlen(arg), spec);
    if (spec.file.empty())
        return std::nullopt;
    debug_line(DBG_CLIENT, "got data: line %d, col %d, file |%s|, len %lu", spec.line, spec.col, spec.file.c_str(),
               static_cast<unsigned long>(spec.file.size()));
    if (spec.file.find('/') != std::string::npos) {
        spec.file = normalize_path(expand_filename(spec.file, USE_CWD_PATH));
        debug_line(DBG_CLIENT, "%s: |%s|", expanded_label, spec.file.c_str());
    }
    return std::to_string(spec.line) + ":" + std::to_string(spec.col) + " " + spec.file;
}

void send_source_position(const char *arg, Window w) {
    std::optional<std::string> value = source_position_value(arg, "expanded1");
    if (!value)
        pemu_fatal("Filename missing in -sourceposition argument (%s)!", arg);
    set_string_property(*value, atom_src_goto(), w);
    set_string_property("", atom_raise(), w);
    wait_until_served();
}

void send_find_string(const char *text, Window w) {
    set_string_property(text, atom_find_string(), w);
    set_string_property("", atom_raise(), w);
    wait_until_served();
}

newpage_request parse_newpage_value(const std::string &value) {
    if (value == "+")
        return {newpage_request::LAST, 0};
    // What strtol takes in full: blanks, a sign, digits, nothing behind.
    size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || (value[i] >= '\t' && value[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-'))
        negative = value[i++] == '-';
    if (i == value.size())
        return {};
    // One short of the limits, so that page = number - 1 and back stay in range.
    constexpr long long cap = LLONG_MAX - 1;
    long long number = 0;
    for (; i < value.size(); ++i) {
        char c = value[i];
        if (c < '0' || c > '9')
            return {};
        int digit = c - '0';
        number = number <= (cap - digit) / 10 ? number * 10 + digit : cap;
    }
    return {newpage_request::NUMBER, negative ? -number : number};
}
