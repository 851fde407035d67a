// Folders that only this user can enter, for files that no other process
// of the machine may see or change.
#ifndef PEMU_BASE_PRIVATE_DIR_H
#define PEMU_BASE_PRIVATE_DIR_H

#include <string>

// A folder only this user can enter (mode 0700), made with mkdtemp under
// TMPDIR (when a writable directory) or /tmp; "" on failure, errno set.
std::string make_private_dir(const char *prefix);
// Removes the folder and all it holds; never follows symbolic links.
bool remove_private_dir(const std::string &path);

#endif
