// Opening a link target that is no DVI file: a remote address in the
// browser, a local file in the viewer that its MIME type names.
#ifndef PEMU_SERVICES_LAUNCH_PROGRAM_H
#define PEMU_SERVICES_LAUNCH_PROGRAM_H

void launch_program(const char *name);

// Fills the browser and viewer entries of the link table.
void install_viewer_launchers();

#endif
