// The help window and the texts of its topics.
#include "gui/help-window.h"

#include <Xm/Form.h>
#include <Xm/Text.h>
#include <Xm/Xm.h>
#include <X11/Xresource.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/messages.h"
#include "base/resources.h"
#include "gui/message-window.h"
#include "gui/topic-window.h"
#include "gui/x_util.h"

namespace {

// Makes the help window on first use and shows one topic in it. A table pairs each topic's
// built-in text with a resource that, when set, replaces that text and its titles.
// show_help_window passes help_info to create_topic_window together with build_help_pages, which
// fills help_items and makes a text page per topic; later calls reuse the same shell. A topic is
// looked up by title, so the pages have to exist before find_topic runs.
constexpr const char *BUG_TRACKER = "https://bugs.pemu.example.org/";
constexpr const char *HOME_PAGE = "https://pemu.example.org/";

using builtin_text = std::initializer_list<const char *>;

// The first element is a label line, title, tab, subtitle and newline, in the form a help resource
// uses. join_builtin drops it, and the window takes its titles from help_topics, so a changed
// title has to be changed in both places. The text is split into elements so that constants such
// as HOME_PAGE, which are pointers and not literals, can stand between the pieces.
const builtin_text intro_text = {
    "Introduction\tAbout this version of pemu\n",
    "This is pemuk, version ", "4.12.7.", "\n\n",
    "The home page of the program, with updates, is ", HOME_PAGE,
    "; please send bug reports and feature requests there as well.\n\n",
    "The command-line options are many; the manual page pemu(1) (\"man pemu\") describes them all, "
    "with the key and mouse bindings, the resources, files and environment variables. "
    "The most important key bindings are listed in the other sections of this help window.\n\n",
    "Note: Unless a key binding also has an uppercase version,\n",
    "all bindings are case-insensitive.\n\n",
    "This program is free software, and so are the libraries it uses (among them kpathsea and t1lib); "
    "see their licences for the terms under which you may copy and change them. "
    "There is NO WARRANTY, to the extent permitted by law.\n\n",
    "Build options:\n",
    "  Toolkit: Motif ", XmVERSION_STRING, "\n",
    "  Default paper: a4, units: cm\n",
    "  Greyscale anti-aliasing: yes\n",
    "  Direct rendering of Type 1 fonts: yes\n",
    "  iconv support: yes\n",
    "  langinfo support: no\n",
    "  GF file support: yes\n",
};

// Line breaks are part of the strings: a key's line ends in one newline, and a second newline
// leaves the blank line between groups.
const builtin_text pagemotion_text = {
    "Page Motion\tMoving around in the document\n",
    "[   Go back in the page history; with a count n, n steps.\n",
    "]   Go forward in the page history; with a count n, n steps.\n",
    "Ctrl-[   Delete the item before the current one from the page history.\n",
    "Ctrl-]   Delete the item after the current one from the page history.\n\n",
    "n, f, Return, LineFeed, PgDn   Next page (a count moves that many pages).\n",
    "Space   Down; at the bottom of the page, the next page (with pause specials, the next part).\n",
    "p, b, Ctrl-h, BackSpace, PgUp   Previous page.\n",
    "Del   Up; at the top of the page, the previous page.\n\n",
    "Arrow keys   Scroll the page up, down, left or right.\n",
    "u, d, l, r   Move up, down, left or right by two thirds of the window.\n\n",
    "T   Switch g and the page list between TeX page numbers (\\count0) and physical ones.\n",
    "g   Go to the page given as count; without a number, the last page.\n",
    "<, Ctrl-Home   First page.     >, Ctrl-End   Last page.\n\n",
    "^, Home   Go to the home position of the page.\n",
    "End   Go to the end (bottom right) of the page.\n",
    "These keep the position on page changes when the keep flag (k) is set.\n\n",
    "c   Centre the page on the point under the cursor and warp the cursor there.\n",
};

// Literals with no comma between them, as in the entries for S and x, join into one element. A
// comma lost after the label line would join it to the first entry, and join_builtin would then
// drop both.
const builtin_text othercommands_text = {
    "Other Commands\tMiscellaneous other commands\n",
    "Ctrl-f   Find a string.     Ctrl-g   Find the next match.\n",
    "Ctrl-l   Full-screen mode on or off.\n",
    "Ctrl-o   Open a file; with a count n, the n-th file of the file history.\n",
    "Ctrl-p   Print.     Ctrl-s   Save.\n",
    "Ctrl-r   Redisplay the page.\n",
    "G   Greyscale anti-aliasing on or off; 0G off, 1G on.\n",
    "k   Keep the position on page changes; 0k off, 1k on.\n",
    "M   Set the margins from the cursor position.\n",
    "P   Declare the number of the current page.\n",
    "R   Reread the DVI file.\n",
    "s   Set the shrink factor to the count; without one, fit the page to the window.\n",
    "S   Set the darkness of the fonts to the count in hundredths: 40S makes it 0.400, as the status "
    "line shows it; 0S makes it 1.000.\n",
    "t   Switch to the next ruler unit.\n",
    "V   Ghostscript anti-aliasing on or off; 0V off, 1V on.\n",
    "v   Cycle through the PostScript display modes; 1v draws PostScript, 2v bounding boxes, 0v nothing.\n",
    "x   Expert mode: hide or show all parts of the window; 1x the status line, 2x the scroll bars, "
    "3x the page list, 4x the tool bar, 5x the menu bar.\n",
    "Ctrl-+, Ctrl--   Zoom in, zoom out.\n",
    "Alt-Ctrl-+, Alt-Ctrl--   Make the fonts darker, lighter (by a tenth of the darkness).\n",
};

// Paragraphs have no line breaks inside them, because the text widget from make_page wraps them to
// the width of the window.
const builtin_text hypertex_text = {
    "Hyperlinks\tNavigating links\n",
    "Over a link the cursor becomes a hand and the status line shows the link target.\n\n",
    "Mouse-1 follows the link; links to other files that are not DVI files are opened in a viewer "
    "for their kind. Mouse-2 opens a linked DVI file in a new window.\n\n",
    "B   Go back in the link history.     F   Go forward in the link history.\n\n",
    "Links are drawn in linkColor, visited links in visitedLinkColor, and underlined. "
    "The linkStyle resource chooses: 0 no highlighting, 1 underline, 2 colour, "
    "3 colour and underline.\n",
};

const builtin_text mousebuttons_text = {
    "Mouse Buttons\tActions bound to the mouse buttons\n",
    "Buttons 1 to 3 pop up magnifiers of different sizes. A link under the pointer takes "
    "precedence: button 1 follows it, button 2 opens it in a new instance.\n\n",
    "In Ruler Mode and Text Selection Mode, button 1 does the work of the mode.\n\n",
    "Shift-Button1 drags the page both ways, Shift-Button2 vertically, Shift-Button3 horizontally.\n\n",
    "Ctrl-Button1 starts a reverse search (source specials).\n\n",
    "Buttons 4 and 5 (the wheel) scroll the page, or change pages over the page list.\n\n",
    "Button 2 in the page list marks a page; dragging with it marks a range.\n",
};

// The backslash of \\0141 must stay doubled: with a single one the compiler would read the octal
// escape \014, a form feed, followed by the digit 1.
const builtin_text modes_text = {
    "Mouse Modes\tMagnifier Mode, Ruler Mode and Text Selection Mode\n",
    "Ctrl-m (switch-mode) and the menu Options > Mouse Mode switch what button 1 does.\n\n",
    "Magnifier Mode is the default (resource mouseMode). The magnifier shows tick marks in "
    "tickUnits (default mm), tickLength pixels long (default 4); delayRulers waits with them.\n\n",
    "Text Selection Mode selects a rectangle of text into the primary selection, converted to "
    "the textEncoding (ISO-8859-1 or UTF-8). In ISO-8859-1 a character that it lacks comes as a "
    "backslash and the four hexadecimal digits of its Unicode number (\\0141 for a Polish L with "
    "stroke), and ligatures and dashes as their letters (fi, --); a glyph whose character the "
    "viewer cannot tell comes as \"?\".\n\n",
    "Ruler Mode shows a cross-shaped ruler in the highlight colour and the distances dx, dy and "
    "dr in the status line. Keys: o (ruler-snap-origin) moves the origin to the pointer, "
    "t switches units, P prints the distances to standard output.\n",
};

// Backslashes are doubled here so that the reader sees one; a single one in \\n would put a line
// break into the sentence instead of naming the escape.
const builtin_text search_text = {
    "String Search\tSearching for strings in the DVI file\n",
    "Ctrl-f, the Find entry of the menu and the binoculars button of the tool bar open the find "
    "dialog; Ctrl-g finds the next match.\n\n",
    "The search string is read in the textEncoding; the text of the file is held as UTF-8. "
    "White space around ideographic characters is ignored. \\n matches a newline.\n\n",
    "The Regular Expression box enables extended POSIX regular expressions: the operators "
    "* + ? {n,m} and |, groups ( ) and back references \\1 to \\9, the anchors ^ and $, "
    "bracket expressions [...] with the POSIX classes such as [:alpha:], [:digit:], [:space:] "
    "and [:punct:], and the abbreviations \\w \\W \\d \\D \\s \\S. "
    "The characters . * + ? { } ( ) [ ] ^ $ | \\ need a backslash to match themselves.\n\n",
    "Check boxes search backwards, make the search case-sensitive, and ignore newlines and "
    "hyphens in the text.\n",
};

const builtin_text marking_text = {
    "Printing and Saving\tMarking, printing and saving pages\n",
    "The Save and Print dialogs handle all pages, a range of pages (physical page numbers) or "
    "the marked pages.\n\n",
    "Pages are marked with button 2 in the page list (dragging marks a range), by the keys "
    "m (the current page), 1m (the odd pages), 2m (the even pages), 0m (unmark all), "
    "Ctrl-n (mark and go to the next page) and Ctrl-u (unmark and go to the previous page), "
    "and with the mark buttons of the tool bar.\n\n",
    "The paper resource goes into the dvips options unless the DVI file sets the paper size.\n",
};

const builtin_text sourcespecials_text = {
    "Source Specials\tNavigating between the TeX and the DVI file\n",
    "Source specials record, in the DVI file, which line of which TeX file each part of the page "
    "came from. TeX must write them: use its \"-src\" option or a macro package that does.\n\n",
    "The editor for reverse search is chosen by the \"-editor\" option, else the environment "
    "variables \"XEDITOR\", \"VISUAL\" or \"EDITOR\".\n\n",
    "Forward search: \"-sourceposition\" with a line number and a file name, then the main DVI "
    "file; a running instance that shows the file is reused.\n\n",
    "Ctrl-Mouse1 (source-special)   Open the editor at the source line of the point.\n",
    "Ctrl-v (show-source-specials)   Show the boxes of the source specials; with prefix 1 all boxes.\n",
    "Ctrl-x (source-what-special)   Show the source position of the point in the status line.\n",
};

// One row per page. The titles here are the ones callers pass to show_help_window, whatever a
// resource calls the page on screen.
struct help_topic {
    const char *title;
    const char *subtitle;
    // A pointer to member, so that the table can be constant while the value itself is read from
    // the global resource record when the pages are built.
    char *resource_rec::*resource;
    const builtin_text *builtin;
};

// The order of the rows is the order of the pages, and a row's index is also its index in
// help_items. Row 0 is the page shown when no topic is asked for at first.
const help_topic help_topics[] = {
    {"Introduction", "About this version of pemu", &resource_rec::help_general, &intro_text},
    {"Page Motion", "Moving around in the document", &resource_rec::help_pagemotion, &pagemotion_text},
    {"Other Commands", "Miscellaneous other commands", &resource_rec::help_othercommands, &othercommands_text},
    {"Hyperlinks", "Navigating links", &resource_rec::help_hypertex, &hypertex_text},
    {"Mouse Buttons", "Actions bound to the mouse buttons", &resource_rec::help_mousebuttons,
     &mousebuttons_text},
    {"Mouse Modes", "Magnifier Mode, Ruler Mode and Text Selection Mode", &resource_rec::help_modes,
     &modes_text},
    {"String Search", "Searching for strings in the DVI file", &resource_rec::help_search, &search_text},
    {"Printing and Saving", "Marking, printing and saving pages", &resource_rec::help_marking, &marking_text},
    {"Source Specials", "Navigating between the TeX and the DVI file", &resource_rec::help_sourcespecials,
     &sourcespecials_text},
};
constexpr int TOPIC_COUNT = sizeof help_topics / sizeof help_topics[0];

// One more than there are topics, for the null entry that ends the list.
topic_item help_items[TOPIC_COUNT + 1];
// Static because the shell outlives the call that made it, and later calls pass the same record to
// select_topic.
topic_info help_info;
// Becomes true at the first select_topic and stays so; from then on a call without a topic leaves
// the current page alone.
bool topic_shown = false;

// Skips the label line and joins the rest: for marking_text the result starts with "The Save and
// Print dialogs". The list must have at least one element, since the loop starts one past its
// beginning.
std::string join_builtin(const builtin_text &text) {
    std::string body;
    for (auto it = text.begin() + 1; it != text.end(); ++it)
        body += *it;
    return body;
}

// The items hold bare pointers, while the split parts die at the end of each turn of the loop in
// build_help_pages. The copies are kept for the rest of the run, as the pages are.
char *keep(const std::string &s) { return XtNewString(s.c_str()); }

// Low priority: the user's own rows and columns win over these.
void add_text_size_defaults(Display *dpy) {
    XrmDatabase defaults = XrmGetStringDatabase("Pemu*help_text.rows: 30\n"
                                                "Pemu*help_text.columns: 80\n");
    XrmDatabase db = XrmGetDatabase(dpy);
    // False keeps an entry that the database already has under the same specifier. The call also
    // uses up defaults, so it must not be destroyed or used afterwards.
    XrmCombineDatabase(defaults, &db, False);
    XrmSetDatabase(dpy, db);
}

void make_page(topic_info *info, int i, const std::string &body) {
    // Attached on all four sides, the form takes part in every resize of its parent; the text
    // inside is attached to the form in the same way.
    Widget form = XtVaCreateManagedWidget("help_form", xmFormWidgetClass, info->page_parent, XmNtopAttachment,
                                          XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment,
                                          XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    // Eleven of the twelve slots are used; more than one further setting needs a larger array.
    Arg args[12];
    Cardinal n = 0;
    XtSetArg(args[n], XmNeditable, False); n++;
    XtSetArg(args[n], XmNcursorPositionVisible, False); n++;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); n++;
    // Motif wraps words only in a multi-line text without horizontal scrolling, so the settings
    // before and after this one belong with it.
    XtSetArg(args[n], XmNwordWrap, True); n++;
    XtSetArg(args[n], XmNscrollHorizontal, False); n++;
    XtSetArg(args[n], XmNscrollBarDisplayPolicy, XmAS_NEEDED); n++;
    // XmCreateScrolledText gives the arguments to the scrolled window as well as to the text. The
    // attachments take effect on the scrolled window, which is the form's child.
    XtSetArg(args[n], XmNtopAttachment, XmATTACH_FORM); n++;
    XtSetArg(args[n], XmNbottomAttachment, XmATTACH_FORM); n++;
    XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM); n++;
    XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM); n++;
    // The text widget copies its value when it is made, so body may go away after this function
    // returns.
    XtSetArg(args[n], XmNvalue, body.c_str()); n++;
    Widget text = XmCreateScrolledText(form, const_cast<char *>("help_text"), args, n);
    // The returned widget is the text itself and not the scrolled window around it. Overriding
    // replaces only the bindings for the same events; the text's other keys, such as those for
    // scrolling, go on working.
    XtOverrideTranslations(text, topic_close_translations());
    XtManageChild(text);
    // The page is the outer form, so that showing or hiding it takes the text and its scroll bar
    // along.
    info->items[i].page = form;
}

void build_help_pages(topic_info *info) {
    for (int i = 0; i < TOPIC_COUNT; i++) {
        const help_topic &t = help_topics[i];
        const char *from_resource = resource.*t.resource;
        std::string body;
        // A resource that is set replaces the whole topic: nothing is taken from the built-in
        // text, even if the resource lacks a title or a subtitle.
        if (from_resource != nullptr) {
            help_text_parts parts = split_help_resource(from_resource);
            info->items[i].title = keep(parts.title);
            // A null subtitle means that the label had no tab; a label that ends in a tab gives an
            // empty string instead.
            info->items[i].subtitle = parts.has_subtitle ? keep(parts.subtitle) : nullptr;
            debug_line(DBG_GUI, "Title, Summary: |%s|%s|", parts.title.c_str(), parts.subtitle.c_str());
            body = parts.body;
        } else {
            // These point at literals, whereas the branch above stores allocated copies, so nobody
            // may free or write to an item's strings.
            info->items[i].title = const_cast<char *>(t.title);
            info->items[i].subtitle = const_cast<char *>(t.subtitle);
            body = join_builtin(*t.builtin);
        }
        make_page(info, i, body);
    }
    info->items[TOPIC_COUNT] = {nullptr, nullptr, nullptr};
}

// The Help menu passes the built-in titles, so a page whose resource renamed
// it is still found by its own name; the last exact match wins.
int find_topic(const char *title) {
    // Needs the pages built: before that the titles in help_items are null, and strcmp can't take
    // null. Should a resource rename "Page Motion" to "Moving", both names give index 1. The
    // result is -1 if neither name of any page matches.
    int found = -1;
    for (int i = 0; i < TOPIC_COUNT; i++)
        if (std::strcmp(help_items[i].title, title) == 0 || std::strcmp(help_topics[i].title, title) == 0)
            found = i;
    return found;
}

void check_size(Widget shell) {
    // XtVaGetValues writes through these pointers in the resource's own type, so they must be
    // Dimension and not int.
    Dimension w = 0, h = 0;
    XtVaGetValues(shell, XmNwidth, &w, XmNheight, &h, nullptr);
    // A shell of 400 by 200 pixels passes. If either side is smaller both are replaced, so 390 by
    // 700 becomes 620 by 520.
    if (h <= 199 || w <= 399) {
        pemu_warning("Initial help window size too small (%dx%d); overriding size.\n"
                     "Please check/update your application defaults file, and set both of\n"
                     "`Pemu*help_text.rows' and `Pemu*help_text.columns' to a realistic value.",
                     static_cast<int>(h), static_cast<int>(w));
        XtVaSetValues(shell, XmNwidth, 620, XmNheight, 520, nullptr);
    }
}

} // namespace

// Looks at the built-in texts alone, even where a resource replaces the topic in the window. An
// unknown title gives an empty string.
std::string builtin_help_body(const char *title) {
    for (const help_topic &t : help_topics)
        if (std::strcmp(t.title, title) == 0)
            return join_builtin(*t.builtin);
    return "";
}

// "Page Motion\tMoving around\nText" gives the title "Page Motion", the subtitle "Moving around"
// and the body "Text". Malformed input is still shown as far as it goes, with a warning.
help_text_parts split_help_resource(const char *text) {
    help_text_parts parts;
    const char *nl = std::strchr(text, '\n');
    if (nl == nullptr) {
        pemu_warning("Help resource text `%s' doesn't contain a newline character.", text);
        // Without a newline there is no label to cut off: the whole text becomes the body and the
        // title stays empty. find_topic still finds the page by its built-in title.
        parts.body = text;
        return parts;
    }
    std::string label(text, nl);
    parts.body = nl + 1;
    // Searched in the label only, so tabs in the body don't count. The first tab divides:
    // "A\tB\tC" gives the title "A" and the subtitle "B\tC".
    size_t tab = label.find('\t');
    if (tab == std::string::npos) {
        pemu_warning("Help resource label `%s' doesn't contain a tab character - ignoring it.", label.c_str());
        // The label is used whole as the title, and has_subtitle stays false.
        parts.title = label;
        return parts;
    }
    parts.title = label.substr(0, tab);
    parts.subtitle = label.substr(tab + 1);
    parts.has_subtitle = true;
    return parts;
}

void show_help_window(Widget parent, const char *topic) {
    static Widget shell = nullptr;
    if (shell == nullptr) {
        // Has to come before the window is made, because widgets read their rows and columns from
        // the database at creation.
        add_text_size_defaults(XtDisplay(parent));
        help_info = topic_info{};
        // Set before create_topic_window gets the record, since build_help_pages writes through
        // info->items.
        help_info.items = help_items;
        shell = create_topic_window(parent, "pemuk: Help", "help_window", &help_info, build_help_pages, "Close",
                                    nullptr);
        // Done only when the shell is new, so that a later call doesn't move a window the user has
        // placed elsewhere.
        center_window(shell, globals.widgets.top_level);
    }
    // Checked at every call, so a window that was made too small by hand is also enlarged when
    // help is asked for again.
    check_size(shell);
    // No grab, so the other windows stay usable while help is open.
    XtPopup(shell, XtGrabNone);
    if (topic != nullptr) {
        int i = find_topic(topic);
        if (i >= 0) {
            select_topic(&help_info, i);
            topic_shown = true;
        } else {
            XBell(XtDisplay(shell), 0);
            show_message(shell, MSG_WARNING, nullptr,
                         "Shouldn't happen: Could not find topic `%s' in help list!\n"
                         "Please report this as a bug to:\n%s",
                         topic, BUG_TRACKER);
            // An unknown topic leaves the page that was shown before; only if there was none is
            // the first page chosen, so that the window isn't left without a selected topic.
            if (!topic_shown) {
                select_topic(&help_info, 0);
                topic_shown = true;
            }
        }
    } else if (!topic_shown) {
        // Help without a topic starts at the introduction the first time and afterwards returns to
        // the page last selected.
        select_topic(&help_info, 0);
        topic_shown = true;
    }
}
