// Where the mouse pointer is over the page.
#ifndef PEMU_FRAME_QUERY_POINTER_H
#define PEMU_FRAME_QUERY_POINTER_H

// The pointer position relative to the page window; false while the
// top-level window is not realised or when the pointer is on another screen.
bool query_pointer(int *x, int *y);

#endif
