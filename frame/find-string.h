// Searching from the command line, the instance protocol and find-next.
#ifndef PEMU_FRAME_FIND_STRING_H
#define PEMU_FRAME_FIND_STRING_H

// Fills in the engine's procedures of the event loop and the windows.
void install_search_ui();
// A step for term (a new request with the options of searchWindowDefaults),
// or with none and find_next set, for the kept term. False when there is
// nothing to search for.
bool dvi_find_string(const char *term, bool find_next);

#endif
