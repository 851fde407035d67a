// Folders that only this user can enter, for files that no other process
// (another user's, or a confined child's) may read, replace or list.
#ifndef PEMU_BASE_PRIVATE_DIR_H
#define PEMU_BASE_PRIVATE_DIR_H

#include <string>

// A folder only this user can enter (mode 0700), made with mkdtemp under TMPDIR (when a writable directory) or /tmp.
std::string make_private_dir(const char *prefix);   // "" on failure, errno set
bool remove_private_dir(const std::string &path);   // removes it and all it holds; never follows symbolic links

#endif
