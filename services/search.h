// The text search: the next occurrence of a term (plain or a POSIX extended
// regular expression) in the text of the document, forwards or backwards
// from the last match, shown on its page and highlighted. At most two
// consecutive pages of text are held at a time (the search window), so a
// match may run from one page into the next.
#ifndef PEMU_SERVICES_SEARCH_H
#define PEMU_SERVICES_SEARCH_H

#include <X11/Intrinsic.h>

#include <string>

#include "base/notices.h"
#include "dvi/page-text.h"

// The one search request of the program; its search_state is the engine's
// record of the current match.
extern search_settings search_request;

// One search step.
void dvi_search(search_settings *settings);
// The user turned the page: the next step starts anew at from_page.
void search_signal_page_changed();
// Forgets the shown match (a new file).
void search_reset_info();
bool search_is_match_page(int page);
// The highlight before the match page is drawn (erase false) or for good
// (erase true), and after it is drawn.
void search_erase_match(bool erase);
void search_redraw_match();
// The two answers of the question at the end of the document.
void search_restart(search_settings *settings);
void search_end(search_settings *settings);

// The UTF-8 text of the current page inside the rectangle (unshrunk pixels).
std::string get_text_selection(int left, int top, int right, int bottom);

// The options as the bits of searchWindowDefaults set them: 1 regular
// expression, 2 case sensitive, 4 backwards, 8 ignore newlines and hyphens.
void search_options_from_bits(search_settings &settings, int bits);

// The UTF-8 variant of a locale name: "de_DE.ISO8859-15@euro" gives
// "de_DE.utf8@euro", "C" gives "C.utf8".
std::string utf8_locale_name(const std::string &name);

// Installs the engine's hooks into the page drawing and the file loading.
void install_search_hooks();

// What the engine needs of the event loop and the windows; filled in at
// start-up. Unset entries are skipped (popups then go through
// popup_notice, the status line through status_notice).
struct search_ui_procedures {
    // Serves pending events; the event flags of the mask that are set.
    unsigned (*poll)(unsigned mask) = nullptr;
    // Makes page current as a search result does: home unless keepPosition,
    // and a visit for the page history.
    void (*goto_page)(int page) = nullptr;
    // Raises open message popups; false when there are none.
    bool (*raise_popups)() = nullptr;
    // A popup over the Find dialog (else the main window) at x, y (-1: the
    // window manager places it).
    void (*popup)(message_kind kind, int x, int y, const std::string &text) = nullptr;
    // The question with "Yes" and "Cancel"; returns the popup.
    Widget (*question)(int x, int y, const std::string &text, void (*yes)(XtPointer), void (*cancel)(XtPointer),
                       XtPointer arg) = nullptr;
    void (*status_append)(int timeout, const char *pattern, const std::string &text) = nullptr;
    // Scrolls the box (page pixels at the current shrink factor) into view
    // when a search may.
    void (*scroll_into_view)(int x_right, int x_left, int y_bottom, int y_top) = nullptr;
    // The one-shot permission for the highlight to scroll itself into view.
    void (*allow_scroll)() = nullptr;
    // The term in the Find dialog; false when there is no dialog.
    bool (*dialog_term)(std::string *term) = nullptr;
};
extern search_ui_procedures search_ui;

#endif
