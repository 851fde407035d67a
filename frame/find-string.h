// What the search engine needs of the main window.
#ifndef PEMU_FRAME_FIND_STRING_H
#define PEMU_FRAME_FIND_STRING_H

// Fills in the engine's procedures of the event loop and the windows.
void install_search_ui();

#endif
