// The prescan's counters.
#include "dvi/prescan-counters.h"

// Gives the shared scan positions their starting value: no page handled yet.
int scanned_page = -1;
int color_scan_page = -1;
int header_scan_page = -1;
int prescan_start_page = -1;
int saved_header_scan_page = -1;
