// The histories and the preferences in the frame.
#ifndef PEMU_FRAME_HISTORY_ACTIONS_H
#define PEMU_FRAME_HISTORY_ACTIONS_H

// Fills in what the histories, the preferences and the exit need of the
// frame.
void install_history_procs();
// EV_FILEHIST_GOTO_PAGE: the page the file history remembers for the file
// just opened.
void go_to_remembered_page();

#endif
