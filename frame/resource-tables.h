// The resource and option tables that fill the resource record, and the
// converters and checks that go with them.
#ifndef PEMU_FRAME_RESOURCE_TABLES_H
#define PEMU_FRAME_RESOURCE_TABLES_H

#include <X11/Intrinsic.h>

#include "base/resources.h"

// Toolkit tables, in the order the usage text and the readers rely on.
extern XtResource no_init_file_resource[];
extern Cardinal no_init_file_resource_count;
extern XtResource application_resources[];
extern Cardinal application_resources_count;
extern XtResource color_resources[];
extern Cardinal color_resources_count;
extern XrmOptionDescRec options[];
extern Cardinal options_count;

// Built-in defaults of the two long resources whose texts belong to the menu
// and tool bar code.
extern const char *default_menu_config;
extern const char *default_toolbar_translations;

Boolean cvt_string_to_bool3(Display *dpy, XrmValuePtr args, Cardinal *num_args,
                            XrmValuePtr from, XrmValuePtr to, XtPointer *data);
Boolean cvt_string_to_visual_pixel(Display *dpy, XrmValuePtr args, Cardinal *num_args,
                                   XrmValuePtr from, XrmValuePtr to, XtPointer *data);
// Splits a "mode:dpi" mfMode into the mode and pixelsPerInch. Runs before
// kpathsea is started, so that it gets the mode and resolution in force.
void split_mfmode();
void check_resource_values();
void reload_application_resources();
// expert = False when all five parts of expertMode are shown, True when
// none is, unchanged otherwise.
void update_expert_mode_flag();

// With -safer the shell escapes stay off and ghostscript stays safe for the
// whole run, whatever a reload or a dialog later puts into the record:
// readers of allowShell and gsSafer ask these.
bool allow_shell_in_force();
bool gs_safer_in_force();

int get_magglass_items();
int get_magglass_width(int i);
int get_magglass_height(int i);

#endif
