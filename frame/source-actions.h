// The window's side of the source-special and anchor searches.
#ifndef PEMU_FRAME_SOURCE_ACTIONS_H
#define PEMU_FRAME_SOURCE_ACTIONS_H

// Installs paging, the page history, scrolling and the frame drawing.
void install_source_special_procs();
// Brings a search's target into view once its page has been drawn.
void scroll_to_search_target();

#endif
