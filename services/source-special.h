// Source specials: reverse search (a point on the page to the editor at its
// source line), forward search (a source line to its page, framed), the
// listing of a page's specials, and the search for a named anchor.
#ifndef PEMU_SERVICES_SOURCE_SPECIAL_H
#define PEMU_SERVICES_SOURCE_SPECIAL_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The text of a "src:" special after those four characters.
struct src_spec {
    int line = 0;
    int col = 0;
    std::string file; // empty until a special names one
};

// Parses text (length bytes) into spec: a special without a line keeps the
// previous line, one without a file name the previous file.
void src_parse(const char *text, size_t length, src_spec &spec);

// The editor's words with "%f", "%l" and "%c" put in; the line ("+N") and
// the path are appended when the words do not ask for them. A word "%f"
// becomes the path as one argument, whatever it holds; inside a larger word
// (another program's quotes, a shell command) the path is put only when
// no character of it can end that program's string or word: none when it
// holds one (a quote, backslash, $, backquote, parenthesis, semicolon or
// control character).
std::optional<std::vector<std::string>> src_expand_editor_command(const std::vector<std::string> &words,
                                                                  const std::string &path, int line, int column);
// Whether the path may stand inside a larger word of the editor command.
bool plain_in_word(const std::string &path);

// x and y in unshrunk page pixels of the current page.
void source_reverse_search(int x, int y, bool start_editor);
void src_spawn_editor(const src_spec &spec);
void source_special_show(bool all_boxes);
// request: line, optionally ":" and the column, blanks, the file name.
void source_forward_search(const char *request);
// Frames the result of the last forward search while its page is shown.
void draw_fwd_boxes();

// text is the anchor as messages show it; the name compared is the target.
void anchor_search(const char *text);
// Whether a special names the anchor target as its destination.
bool anchor_special_matches(const char *text, size_t length, const std::string &target);

// The point that the source-special action stored for the main loop
// (unshrunk page pixels; x = -1 for none) and whether show-source-specials
// asked for all boxes.
struct src_click_point_rec {
    int x = -1, y = -1;
};
extern src_click_point_rec src_click_point;
extern bool src_show_all;
// The anchor that the main loop goes to when it serves the anchor event.
extern std::string pending_anchor;

// Shared by reverse and forward search.
extern const char src_no_specials_text[];
extern const char src_help_text[];
// The outline of a w x h rectangle on the page window (page pixels at the
// current shrink factor) in the highlight colour, outside any drawing pass.
void draw_page_window_border(int x, int y, int w, int h);

// What the searches need from the window layers; installed at start-up.
struct source_special_procedures {
    void (*goto_page)(int page) = nullptr;      // home unless the position is kept
    void (*page_visited)(int page) = nullptr;   // the page history
    // Brings a box (window pixels) into view once the page is drawn; a
    // negative right edge leaves the horizontal position alone.
    void (*show_box)(int right, int left, int bottom, int top) = nullptr;
    void (*bell)() = nullptr;
    // The hyperlink code's marker at the anchor's height (window pixels).
    void (*show_anchor_marker)(int y) = nullptr;
};
extern source_special_procedures src_procs;

#endif
