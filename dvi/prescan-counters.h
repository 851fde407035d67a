// How far the prescan has gone through the document, for each kind of
// special whose effect must be known before a page is drawn. Pages count
// from 0; -1 means nothing scanned yet, total_pages + 1 that the kind is
// not scanned at all.
#ifndef PEMU_DVI_PRESCAN_COUNTERS_H
#define PEMU_DVI_PRESCAN_COUNTERS_H

extern int scanned_page;           // the last page the prescan handled
extern int color_scan_page;        // the last page of colour and background specials
extern int header_scan_page;       // the last page of header specials
extern int prescan_start_page;     // -1 while prescanning is on
extern int saved_header_scan_page; // kept while PostScript display is off

#endif
