// The preferences database and the files ~/.pemurc and ~/.pemurc.tmp that
// carry it between runs and between running instances.
#ifndef PEMU_SERVICES_PREFERENCES_H
#define PEMU_SERVICES_PREFERENCES_H

#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <X11/Xresource.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

// Every setting changed in this run, and what ~/.pemurc held at start-up.
extern XrmDatabase prefs_db;

// Puts "pemu.NAME" with the formatted value into *db, or into prefs_db for
// a null db; a later value replaces an earlier one.
void store_preference(XrmDatabase *db, const char *name, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
// Merges db into prefs_db, its entries winning; db is consumed.
void merge_preferences(XrmDatabase db);
// The value of "pemu.NAME" in ~/.pemurc as it is on disk now, which other
// viewers may have written since this one read it; none without one.
std::optional<std::string> saved_preference(const char *name);

// "$HOME/NAME" (the password entry's home without HOME); none without a
// home or a name.
std::optional<std::string> expand_home_path(const char *name);
// Merges ~/NAME into the display database of w and into prefs_db; a
// missing or unreadable file changes neither.
void read_user_preferences(Widget w, const char *name);
// The same, taking only the entries "pemu.NAME" for the names in allowed.
void read_chosen_preferences(Widget w, const char *name, const std::vector<std::string> &allowed);
// Stores the main window's size as windowSize.
void store_window_size();
// Writes ~/.pemurc.tmp, or with full ~/.pemurc: what the file holds now,
// with the settings this viewer stored over it. False only when ~/.pemurc
// was not written by pemu (a warning has been shown); failures are
// reported and still give true, so that the exit goes on. *written says
// whether the file was really written.
bool save_user_preferences(bool full, bool *written = nullptr);

// Forgets everything read and stored (for tests).
void preferences_reset();

// The file's text as a preferences file of ours would hold it, and the
// entries of a database as name and value (for checking what was written).
extern const char pemurc_signature[];
extern const char pemurc_header[];
std::map<std::string, std::string> preference_entries(XrmDatabase db);

#endif
