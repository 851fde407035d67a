// The resource and option tables of pemu, and the converters and checks that
// go with them.
#include "frame/resource-tables.h"

#include "base/globals.h"
#include "base/messages.h"
#include "dvi/dvi-init.h"
#include "dvi/paper-size.h"
#include "frame/actions.h"
#include "frame/pemu.h"
#include "gui/message-window.h"

#include <X11/StringDefs.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

// Long built-in descriptions; the menu and tool bar code interpret them.
extern const char default_menu_config_text[];
extern const char default_toolbar_translations_text[];
// The tables below use the arrays themselves as defaults, so pointing this variable at another
// text changes no resource default.
const char *default_menu_config = default_menu_config_text;
const char *default_toolbar_translations = default_toolbar_translations_text;

// A table of its own lets this one field be fetched without touching the rest of resource_rec. The
// default is the string "false", which Xt converts to a Boolean. reload_application_resources does
// not fetch this table, so the field keeps its start-up value.
XtResource no_init_file_resource[] = {
    {const_cast<char *>("noInitFile"), const_cast<char *>("NoInitFile"), const_cast<char *>(XtRBoolean),
     sizeof(Boolean), offsetof(resource_rec, no_init_file), const_cast<char *>(XtRString), (XtPointer) "false"},
};
// XtNumber divides the size of the array by the size of one entry, so it only works where the full
// initialiser is in view. The count follows by itself when an entry is added.
Cardinal no_init_file_resource_count = XtNumber(no_init_file_resource);

// Each entry ties a resource name and class to a field of resource_rec; the size must be that of
// the field, as Xt writes that many bytes at the offset. An XtRImmediate default is the value
// itself, an XtRString default goes through a converter: "40" becomes the int 40. Floats take the
// string way, as they do not fit the pointer slot portably. A null string default means "not set",
// which check_resource_values tests for. ruleColor is fetched twice, as pixel and as text, and the
// text stays null when nobody set it.
XtResource application_resources[] = {
    {const_cast<char *>("regression"), const_cast<char *>("Regression"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, regression), const_cast<char *>(XtRString), (XtPointer)"false"},
    {const_cast<char *>("geometry"), const_cast<char *>("Geometry"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, geometry), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("windowSize"), const_cast<char *>("WindowSize"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, window_size), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("rememberWindowSize"), const_cast<char *>("RememberWindowSize"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, remember_window_size), const_cast<char *>(XtRString), (XtPointer)"false"},
    {const_cast<char *>("appDefaultsFileVersion"), const_cast<char *>("AppDefaultsFileVersion"), const_cast<char *>(XtRInt), sizeof(int),
     offsetof(resource_rec, app_defaults_file_version), const_cast<char *>(XtRImmediate), (XtPointer)20030302},
    {const_cast<char *>("shrinkFactor"), const_cast<char *>("ShrinkFactor"), const_cast<char *>(XtRInt), sizeof(int),
     offsetof(resource_rec, shrink_factor), const_cast<char *>(XtRImmediate), (XtPointer)SHRINK_FACTOR_DEFAULT},
    {const_cast<char *>("delayRulers"), const_cast<char *>("DelayRulers"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, delay_rulers), const_cast<char *>(XtRString), (XtPointer)"true"},
    {const_cast<char *>("useTeXPages"), const_cast<char *>("UseTeXPages"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, use_tex_pages), const_cast<char *>(XtRString), (XtPointer)"false"},
    {const_cast<char *>("densityPercent"), const_cast<char *>("DensityPercent"), const_cast<char *>(XtRInt), sizeof(int),
     offsetof(resource_rec, density), const_cast<char *>(XtRString), (XtPointer)"40"},
    {const_cast<char *>("omega"), const_cast<char *>("Omega"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, omega), const_cast<char *>(XtRString), (XtPointer)"true"},
    {const_cast<char *>("mainTranslations"), const_cast<char *>("MainTranslations"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, main_translations), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("wheelTranslations"), const_cast<char *>("WheelTranslations"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, wheel_translations), const_cast<char *>(XtRString), (XtPointer)wheel_table},
    {const_cast<char *>("wheelUnit"), const_cast<char *>("WheelUnit"), const_cast<char *>(XtRInt), sizeof(int),
     offsetof(resource_rec, wheel_unit), const_cast<char *>(XtRImmediate), (XtPointer)80},
    {const_cast<char *>("mouseMode"), const_cast<char *>("MouseMode"), const_cast<char *>(XtRInt), sizeof(int),
     offsetof(resource_rec, mouse_mode), const_cast<char *>(XtRImmediate), (XtPointer)0},
    {const_cast<char *>("gamma"), const_cast<char *>("Gamma"), const_cast<char *>(XtRFloat), sizeof(float),
     offsetof(resource_rec, gamma), const_cast<char *>(XtRString), (XtPointer)"1"},
    {const_cast<char *>("pixelsPerInch"), const_cast<char *>("PixelsPerInch"), const_cast<char *>(XtRInt), sizeof(int),
     offsetof(resource_rec, pixels_per_inch), const_cast<char *>(XtRImmediate), (XtPointer)600},
    {const_cast<char *>("sideMargin"), const_cast<char *>("Margin"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, sidemargin), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("tickLength"), const_cast<char *>("TickLength"), const_cast<char *>(XtRInt), sizeof(int),
     offsetof(resource_rec, tick_length), const_cast<char *>(XtRImmediate), (XtPointer)4},
    {const_cast<char *>("tickUnits"), const_cast<char *>("TickUnits"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, tick_units), const_cast<char *>(XtRString), (XtPointer)"mm"},
    {const_cast<char *>("topMargin"), const_cast<char *>("Margin"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, topmargin), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("xOffset"), const_cast<char *>("Offset"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, xoffset), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("yOffset"), const_cast<char *>("Offset"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, yoffset), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("useCurrentOffset"), const_cast<char *>("UseCurrentOffset"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, use_current_offset), const_cast<char *>(XtRString), (XtPointer)"False"},
    {const_cast<char *>("paper"), const_cast<char *>("Paper"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, paper), const_cast<char *>(XtRString), (XtPointer)"a4"},
    {const_cast<char *>("paperLandscape"), const_cast<char *>("PaperLandscape"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, paper_landscape), const_cast<char *>(XtRString), (XtPointer)"false"},
    {const_cast<char *>("altFont"), const_cast<char *>("AltFont"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, alt_font), const_cast<char *>(XtRString), (XtPointer)"cmr10"},
    {const_cast<char *>("makePk"), const_cast<char *>("MakePk"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, make_pk), const_cast<char *>(XtRString), (XtPointer)"true"},
    {const_cast<char *>("mfMode"), const_cast<char *>("MfMode"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, mfmode), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("editor"), const_cast<char *>("Editor"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, editor), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("t1lib"), const_cast<char *>("T1lib"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, t1lib), const_cast<char *>(XtRString), (XtPointer)"true"},
    {const_cast<char *>("sourcePosition"), const_cast<char *>("SourcePosition"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, src_pos), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("findString"), const_cast<char *>("FindString"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, find_string), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("textEncoding"), const_cast<char *>("TextEncoding"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, text_encoding), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("fork"), const_cast<char *>("Fork"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, src_fork), const_cast<char *>(XtRString), (XtPointer)"true"},
    {const_cast<char *>("noFileArgUseHistory"), const_cast<char *>("NoFileArgUseHistory"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, no_file_arg_use_history), const_cast<char *>(XtRString), (XtPointer)"true"},
    {const_cast<char *>("fileHistory"), const_cast<char *>("FileHistory"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, file_history), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("fileHistorySize"), const_cast<char *>("FileHistorySize"), const_cast<char *>(XtRInt), sizeof(int),
     offsetof(resource_rec, file_history_size), const_cast<char *>(XtRImmediate), (XtPointer)20},
    {const_cast<char *>("unique"), const_cast<char *>("Unique"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, unique), const_cast<char *>(XtRString), (XtPointer)"false"},
    {const_cast<char *>("listFonts"), const_cast<char *>("ListFonts"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, list_fonts), const_cast<char *>(XtRString), (XtPointer)"false"},
    {const_cast<char *>("reverseVideo"), const_cast<char *>("ReverseVideo"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, reverse_video), const_cast<char *>(XtRString), (XtPointer)"false"},
    {const_cast<char *>("warnSpecials"), const_cast<char *>("WarnSpecials"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, warn_spec), const_cast<char *>(XtRString), (XtPointer)"false"},
    {const_cast<char *>("hushLostChars"), const_cast<char *>("Hush"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, hush_chars), const_cast<char *>(XtRString), (XtPointer)"false"},
    {const_cast<char *>("hushChecksums"), const_cast<char *>("Hush"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, hush_chk), const_cast<char *>(XtRString), (XtPointer)"false"},
    {const_cast<char *>("hushStdout"), const_cast<char *>("HushStdout"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, hush_stdout), const_cast<char *>(XtRString), (XtPointer)"false"},
    {const_cast<char *>("safer"), const_cast<char *>("Safer"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, safer), const_cast<char *>(XtRString), (XtPointer)"false"},
    {const_cast<char *>("iconGeometry"), const_cast<char *>("IconGeometry"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, icon_geometry), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("keepPosition"), const_cast<char *>("KeepPosition"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, keep_flag), const_cast<char *>(XtRString), (XtPointer)"false"},
    {const_cast<char *>("postscript"), const_cast<char *>("Postscript"), const_cast<char *>(XtRInt), sizeof(int),
     offsetof(resource_rec, postscript), const_cast<char *>(XtRImmediate), (XtPointer)1},
    {const_cast<char *>("allowShell"), const_cast<char *>("AllowShell"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, allow_shell), const_cast<char *>(XtRString), (XtPointer)"false"},
    {const_cast<char *>("ghostscript"), const_cast<char *>("Ghostscript"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, use_gs), const_cast<char *>(XtRString), (XtPointer)"true"},
    {const_cast<char *>("gsSafer"), const_cast<char *>("Safer"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, gs_safer), const_cast<char *>(XtRString), (XtPointer)"true"},
    {const_cast<char *>("gsAlpha"), const_cast<char *>("Alpha"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, gs_alpha), const_cast<char *>(XtRString), (XtPointer)"false"},
    {const_cast<char *>("interpreter"), const_cast<char *>("Interpreter"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, gs_path), const_cast<char *>(XtRString), (XtPointer)"gs"},
    {const_cast<char *>("palette"), const_cast<char *>("Palette"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, gs_palette), const_cast<char *>(XtRString), (XtPointer)"Color"},
    {const_cast<char *>("gsTimeout"), const_cast<char *>("GSTimeout"), const_cast<char *>(XtRInt), sizeof(int),
     offsetof(resource_rec, gs_timeout), const_cast<char *>(XtRImmediate), (XtPointer)3000},
    {const_cast<char *>("prescan"), const_cast<char *>("Prescan"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, prescan), const_cast<char *>(XtRString), (XtPointer)"true"},
    {const_cast<char *>("tempFile"), const_cast<char *>("TempFile"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, use_temp_fp), const_cast<char *>(XtRString), (XtPointer)"true"},
    {const_cast<char *>("copy"), const_cast<char *>("Copy"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, copy), const_cast<char *>(XtRString), (XtPointer)"false"},
    {const_cast<char *>("thorough"), const_cast<char *>("Thorough"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, thorough), const_cast<char *>(XtRString), (XtPointer)"false"},
    {const_cast<char *>("fullscreen"), const_cast<char *>("Fullscreen"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, fullscreen), const_cast<char *>(XtRString), (XtPointer)"false"},
    {const_cast<char *>("pause"), const_cast<char *>("Pause"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, pause), const_cast<char *>(XtRString), (XtPointer)"false"},
    {const_cast<char *>("pauseSpecial"), const_cast<char *>("PauseSpecial"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, pause_special), const_cast<char *>(XtRString), (XtPointer)"pemu:pause"},
    {const_cast<char *>("debugLevel"), const_cast<char *>("DebugLevel"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, debug_arg), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("menuTranslations"), const_cast<char *>("MenuTranslations"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, menu_translations), const_cast<char *>(XtRString), (XtPointer)default_menu_config_text},
    {const_cast<char *>("watchFile"), const_cast<char *>("WatchFile"), const_cast<char *>(XtRFloat), sizeof(float),
     offsetof(resource_rec, watch_file), const_cast<char *>(XtRString), (XtPointer)"0"},
    {const_cast<char *>("expert"), const_cast<char *>("Expert"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, expert), const_cast<char *>(XtRImmediate), (XtPointer)0},
    {const_cast<char *>("expertMode"), const_cast<char *>("ExpertMode"), const_cast<char *>(XtRInt), sizeof(int),
     offsetof(resource_rec, expert_mode), const_cast<char *>(XtRImmediate), (XtPointer)31},
    {const_cast<char *>("statusline"), const_cast<char *>("Statusline"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, statusline), const_cast<char *>(XtRImmediate), (XtPointer)0},
    {const_cast<char *>("toolbarTranslations"), const_cast<char *>("ToolbarTranslations"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, toolbar_translations), const_cast<char *>(XtRString), (XtPointer)default_toolbar_translations_text},
    {const_cast<char *>("toolbarPixmapFile"), const_cast<char *>("ToolbarPixmapFile"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, toolbar_pixmap_file), const_cast<char *>(XtRString), (XtPointer)"toolbar.xpm"},
    {const_cast<char *>("toolbarButtonsRaised"), const_cast<char *>("ToolbarButtonsRaised"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, toolbar_buttons_raised), const_cast<char *>(XtRString), (XtPointer)"True"},
    {const_cast<char *>("tooltipsInStatusline"), const_cast<char *>("TooltipsInStatusline"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, tooltips_in_statusline), const_cast<char *>(XtRString), (XtPointer)"True"},
    {const_cast<char *>("showTooltips"), const_cast<char *>("ShowTooltips"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, show_tooltips), const_cast<char *>(XtRString), (XtPointer)"True"},
    {const_cast<char *>("pageListHighlightCurrent"), const_cast<char *>("PageListHighlightCurrent"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, pagelist_highlight_current), const_cast<char *>(XtRString), (XtPointer)"True"},
    {const_cast<char *>("pageListWidth"), const_cast<char *>("PageListWidth"), const_cast<char *>(XtRDimension), sizeof(Dimension),
     offsetof(resource_rec, pagelist_width), const_cast<char *>(XtRImmediate), (XtPointer)80},
    {const_cast<char *>("magnifierSize1"), const_cast<char *>("MagnifierSize"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, mg_arg[0]), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("magnifierSize2"), const_cast<char *>("MagnifierSize"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, mg_arg[1]), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("magnifierSize3"), const_cast<char *>("MagnifierSize"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, mg_arg[2]), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("magnifierSize4"), const_cast<char *>("MagnifierSize"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, mg_arg[3]), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("magnifierSize5"), const_cast<char *>("MagnifierSize"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, mg_arg[4]), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("color"), const_cast<char *>("Color"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, use_color), const_cast<char *>(XtRString), (XtPointer)"true"},
    {const_cast<char *>("dvipsPath"), const_cast<char *>("DvipsPath"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, dvips_path), const_cast<char *>(XtRString), (XtPointer)"dvips"},
    {const_cast<char *>("ps2pdfPath"), const_cast<char *>("Ps2PdfPath"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, ps2pdf_path), const_cast<char *>(XtRString), (XtPointer)"ps2pdf"},
    {const_cast<char *>("dvipsHangTime"), const_cast<char *>("DvipsHangTime"), const_cast<char *>(XtRInt), sizeof(int),
     offsetof(resource_rec, dvips_hang), const_cast<char *>(XtRImmediate), (XtPointer)-1500},
    {const_cast<char *>("dvipsFailHangTime"), const_cast<char *>("DvipsFailHangTime"), const_cast<char *>(XtRInt), sizeof(int),
     offsetof(resource_rec, dvips_fail_hang), const_cast<char *>(XtRImmediate), (XtPointer)-5000},
    {const_cast<char *>("dvipsPrinterString"), const_cast<char *>("DvipsPrinterString"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, dvips_printer_str), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("dvipsOptionsString"), const_cast<char *>("DvipsOptionsString"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, dvips_options_str), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("defaultSavingFormat"), const_cast<char *>("DefaultSavingFormat"), const_cast<char *>(XtRInt), sizeof(int),
     offsetof(resource_rec, default_saving_format), const_cast<char *>(XtRImmediate), (XtPointer)0},
    {const_cast<char *>("defaultPrintingTarget"), const_cast<char *>("DefaultPrintingTarget"), const_cast<char *>(XtRInt), sizeof(int),
     offsetof(resource_rec, default_printing_target), const_cast<char *>(XtRImmediate), (XtPointer)1},
    {const_cast<char *>("grey"), const_cast<char *>("Grey"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, use_grey), const_cast<char *>(XtRString), (XtPointer)"true"},
    {const_cast<char *>("install"), const_cast<char *>("Install"), const_cast<char *>(XtRBool3), sizeof(char),
     offsetof(resource_rec, install), const_cast<char *>(XtRString), (XtPointer)"maybe"},
    {const_cast<char *>("matchInverted"), const_cast<char *>("MatchInverted"), const_cast<char *>(XtRBoolean), sizeof(Boolean),
     offsetof(resource_rec, match_inverted), const_cast<char *>(XtRString), (XtPointer)"true"},
    {const_cast<char *>("ruleColor"), const_cast<char *>("RuleColor"), const_cast<char *>(XtRPixel), sizeof(Pixel),
     offsetof(resource_rec, rule_pixel), const_cast<char *>(XtRPixel), (XtPointer)&resource.rule_pixel},
    {const_cast<char *>("ruleColor"), const_cast<char *>("RuleColor"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, rule_color), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("linkStyle"), const_cast<char *>("LinkStyle"), const_cast<char *>(XtRInt), sizeof(int),
     offsetof(resource_rec, link_style), const_cast<char *>(XtRImmediate), (XtPointer)3},
    {const_cast<char *>("linkColor"), const_cast<char *>("LinkColor"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, link_color), const_cast<char *>(XtRString), (XtPointer)"BLUE2"},
    {const_cast<char *>("visitedLinkColor"), const_cast<char *>("VisitedLinkColor"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, visited_link_color), const_cast<char *>(XtRString), (XtPointer)"Purple4"},
    {const_cast<char *>("wwwBrowser"), const_cast<char *>("WWWBrowser"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, browser), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("prefsBrowserList"), const_cast<char *>("PrefsBrowserList"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, prefs_browser_list), const_cast<char *>(XtRString), (XtPointer)"xdg-open %s\nx-www-browser %s\nsensible-browser %s\nmozilla -remote 'openURL(%s,new-window)'\nnetscape -raise -remote 'openURL(%s,new-window)'\nxterm -e lynx %s\nOther ..."},
    {const_cast<char *>("prefsEditorList"), const_cast<char *>("PrefsEditorList"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, prefs_editor_list), const_cast<char *>(XtRString), (XtPointer)"emacsclient --no-wait +%l %f\ngvim --servername pemu --remote +%l %f\ngnuclient -q +%l %f\nnc -noask +%l %f\nxterm -e vi +%l %f\nOther ..."},
    {const_cast<char *>("unknownMimeSuffix"), const_cast<char *>("UnknownMimeSuffix"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, unknown_mime_suffix), const_cast<char *>(XtRString), (XtPointer)"application/x-unknown"},
    {const_cast<char *>("noMimeSuffix"), const_cast<char *>("NoMimeSuffix"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, no_mime_suffix), const_cast<char *>(XtRString), (XtPointer)"application/x-unknown"},
    {const_cast<char *>("anchorPosition"), const_cast<char *>("AnchorPosition"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, anchor_pos), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("searchWindowDefaults"), const_cast<char *>("SearchWindowDefaults"), const_cast<char *>(XtRInt), sizeof(int),
     offsetof(resource_rec, search_window_defaults), const_cast<char *>(XtRImmediate), (XtPointer)0},
    {const_cast<char *>("helpGeneral"), const_cast<char *>("HelpGeneral"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, help_general), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("helpHypertex"), const_cast<char *>("HelpHypertex"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, help_hypertex), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("helpOthercommands"), const_cast<char *>("HelpOthercommands"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, help_othercommands), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("helpMarking"), const_cast<char *>("HelpMarking"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, help_marking), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("helpPagemotion"), const_cast<char *>("HelpPagemotion"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, help_pagemotion), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("helpMousebuttons"), const_cast<char *>("HelpMousebuttons"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, help_mousebuttons), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("helpModes"), const_cast<char *>("HelpModes"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, help_modes), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("helpSearch"), const_cast<char *>("HelpSearch"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, help_search), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("helpSourcespecials"), const_cast<char *>("HelpSoucespecials"), const_cast<char *>(XtRString), sizeof(char *),
     offsetof(resource_rec, help_sourcespecials), const_cast<char *>(XtRString), nullptr},
    {const_cast<char *>("pageHistorySize"), const_cast<char *>("PageHistorySize"), const_cast<char *>(XtRInt), sizeof(int),
     offsetof(resource_rec, page_history_size), const_cast<char *>(XtRImmediate), (XtPointer)1000},
};

// These are fetched after application_resources, because cvt_string_to_visual_pixel looks at
// resource.reverse_video to resolve the two default colours. The order inside the table counts
// too: highlight takes its default from resource.fore_Pixel, so foreground must already have been
// stored. That default address also ties the table to the global resource record; fetching into
// another record would still read the global one.
XtResource color_resources[] = {
    {const_cast<char *>("foreground"), const_cast<char *>("Foreground"), const_cast<char *>(XtRPixel), sizeof(Pixel),
     offsetof(resource_rec, fore_Pixel), const_cast<char *>(XtRString), (XtPointer)"XtDefaultForeground"},
    {const_cast<char *>("background"), const_cast<char *>("Background"), const_cast<char *>(XtRPixel), sizeof(Pixel),
     offsetof(resource_rec, back_Pixel), const_cast<char *>(XtRString), (XtPointer)"XtDefaultBackground"},
    {const_cast<char *>("highlight"), const_cast<char *>("Highlight"), const_cast<char *>(XtRPixel), sizeof(Pixel),
     offsetof(resource_rec, hl_Pixel), const_cast<char *>(XtRPixel), (XtPointer)&resource.fore_Pixel},
    {const_cast<char *>("cursorColor"), const_cast<char *>("CursorColor"), const_cast<char *>(XtRPixel), sizeof(Pixel),
     offsetof(resource_rec, cr_Pixel), const_cast<char *>(XtRImmediate), (XtPointer)(Pixel)-1},
};

// Maps command line options to resource settings. XrmoptionNoArg stores the text given here,
// XrmoptionSepArg takes the next argument. Options named after a negative set "off" with a minus
// and "on" with a plus: -nocolor turns color off, +nocolor turns it on. A leading dot addresses
// the application's own resource, while "*fontList" reaches widgets at any depth. -margins,
// -offsets and -hush set a class, so one option covers several resources, and a more specific
// option such as -topmargin still wins. Xt accepts unique abbreviations, so a new option can make
// an old short form ambiguous.
XrmOptionDescRec options[] = {
    {const_cast<char *>("-q"), const_cast<char *>(".noInitFile"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("+q"), const_cast<char *>(".noInitFile"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("-geometry"), const_cast<char *>(".geometry"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-font"), const_cast<char *>("*fontList"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-fn"), const_cast<char *>("*fontList"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-s"), const_cast<char *>(".shrinkFactor"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-S"), const_cast<char *>(".densityPercent"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-density"), const_cast<char *>(".densityPercent"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-noomega"), const_cast<char *>(".omega"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("+noomega"), const_cast<char *>(".omega"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("-nocolor"), const_cast<char *>(".color"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("+nocolor"), const_cast<char *>(".color"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("-nogrey"), const_cast<char *>(".grey"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("+nogrey"), const_cast<char *>(".grey"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("-gamma"), const_cast<char *>(".gamma"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-nomatchinverted"), const_cast<char *>(".matchInverted"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("+nomatchinverted"), const_cast<char *>(".matchInverted"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("-install"), const_cast<char *>(".install"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("-noinstall"), const_cast<char *>(".install"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("-rulecolor"), const_cast<char *>(".ruleColor"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-p"), const_cast<char *>(".pixelsPerInch"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-margins"), const_cast<char *>(".Margin"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-sidemargin"), const_cast<char *>(".sideMargin"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-topmargin"), const_cast<char *>(".topMargin"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-offsets"), const_cast<char *>(".Offset"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-xoffset"), const_cast<char *>(".xOffset"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-yoffset"), const_cast<char *>(".yOffset"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-paper"), const_cast<char *>(".paper"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-altfont"), const_cast<char *>(".altFont"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-nomakepk"), const_cast<char *>(".makePk"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("+nomakepk"), const_cast<char *>(".makePk"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("-mfmode"), const_cast<char *>(".mfMode"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-editor"), const_cast<char *>(".editor"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-not1lib"), const_cast<char *>(".t1lib"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("+not1lib"), const_cast<char *>(".t1lib"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("-sourceposition"), const_cast<char *>(".sourcePosition"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-findstring"), const_cast<char *>(".findString"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-text-encoding"), const_cast<char *>(".textEncoding"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-unique"), const_cast<char *>(".unique"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("+unique"), const_cast<char *>(".unique"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("-nofork"), const_cast<char *>(".fork"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("+nofork"), const_cast<char *>(".fork"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("-l"), const_cast<char *>(".listFonts"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("+l"), const_cast<char *>(".listFonts"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("-watchfile"), const_cast<char *>(".watchFile"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-expertmode"), const_cast<char *>(".expertMode"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-expert"), const_cast<char *>(".expert"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("+expert"), const_cast<char *>(".expert"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("+statusline"), const_cast<char *>(".statusline"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("-statusline"), const_cast<char *>(".statusline"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("+useTeXpages"), const_cast<char *>(".useTeXPages"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("-useTeXpages"), const_cast<char *>(".useTeXPages"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("-mgs"), const_cast<char *>(".magnifierSize1"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-mgs1"), const_cast<char *>(".magnifierSize1"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-mgs2"), const_cast<char *>(".magnifierSize2"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-mgs3"), const_cast<char *>(".magnifierSize3"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-mgs4"), const_cast<char *>(".magnifierSize4"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-mgs5"), const_cast<char *>(".magnifierSize5"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-warnspecials"), const_cast<char *>(".warnSpecials"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("+warnspecials"), const_cast<char *>(".warnSpecials"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("-hush"), const_cast<char *>(".Hush"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("+hush"), const_cast<char *>(".Hush"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("-hushchars"), const_cast<char *>(".hushLostChars"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("+hushchars"), const_cast<char *>(".hushLostChars"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("-hushchecksums"), const_cast<char *>(".hushChecksums"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("+hushchecksums"), const_cast<char *>(".hushChecksums"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("-hushstdout"), const_cast<char *>(".hushStdout"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("+hushstdout"), const_cast<char *>(".hushStdout"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("-safer"), const_cast<char *>(".safer"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("+safer"), const_cast<char *>(".safer"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("-fg"), const_cast<char *>(".foreground"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-foreground"), const_cast<char *>(".foreground"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-bg"), const_cast<char *>(".background"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-background"), const_cast<char *>(".background"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-hl"), const_cast<char *>(".highlight"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-cr"), const_cast<char *>(".cursorColor"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-icongeometry"), const_cast<char *>(".iconGeometry"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-keep"), const_cast<char *>(".keepPosition"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("+keep"), const_cast<char *>(".keepPosition"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("-copy"), const_cast<char *>(".copy"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("+copy"), const_cast<char *>(".copy"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("-thorough"), const_cast<char *>(".thorough"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("+thorough"), const_cast<char *>(".thorough"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("-fullscreen"), const_cast<char *>(".fullscreen"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("+fullscreen"), const_cast<char *>(".fullscreen"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("-pause"), const_cast<char *>(".pause"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("+pause"), const_cast<char *>(".pause"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("-pausespecial"), const_cast<char *>(".pauseSpecial"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-wheelunit"), const_cast<char *>(".wheelUnit"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-mousemode"), const_cast<char *>(".mouseMode"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-postscript"), const_cast<char *>(".postscript"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-allowshell"), const_cast<char *>(".allowShell"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("+allowshell"), const_cast<char *>(".allowShell"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("-noghostscript"), const_cast<char *>(".ghostscript"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("+noghostscript"), const_cast<char *>(".ghostscript"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("-nogssafer"), const_cast<char *>(".gsSafer"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("+nogssafer"), const_cast<char *>(".gsSafer"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("-gsalpha"), const_cast<char *>(".gsAlpha"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("+gsalpha"), const_cast<char *>(".gsAlpha"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("-interpreter"), const_cast<char *>(".interpreter"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-gspalette"), const_cast<char *>(".palette"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-noscan"), const_cast<char *>(".prescan"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("+noscan"), const_cast<char *>(".prescan"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("-notempfile"), const_cast<char *>(".tempFile"), XrmoptionNoArg, (XPointer) "off"},
    {const_cast<char *>("+notempfile"), const_cast<char *>(".tempFile"), XrmoptionNoArg, (XPointer) "on"},
    {const_cast<char *>("-dvipspath"), const_cast<char *>(".dvipsPath"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-ps2pdfpath"), const_cast<char *>(".ps2pdfPath"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-debug"), const_cast<char *>(".debugLevel"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-linkstyle"), const_cast<char *>(".linkStyle"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-linkcolor"), const_cast<char *>(".linkColor"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-visitedlinkcolor"), const_cast<char *>(".visitedLinkColor"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-browser"), const_cast<char *>(".wwwBrowser"), XrmoptionSepArg, nullptr},
    {const_cast<char *>("-anchorposition"), const_cast<char *>(".anchorPosition"), XrmoptionSepArg, nullptr},
};

// reload_application_resources passes this to Xt along with the table, so the two must always
// describe the same array.
Cardinal application_resources_count = XtNumber(application_resources);
// Kept apart from the count above because the colours are fetched in a second call.
Cardinal color_resources_count = XtNumber(color_resources);
// Counts table rows, not distinct settings: -mgs and -mgs1, for example, are two rows for one
// resource.
Cardinal options_count = XtNumber(options);

// Xt converter from text to the three-valued type of the install resource. It follows the Xt
// protocol: the result goes into the caller's buffer if there is one, otherwise the caller gets a
// pointer to storage kept here. False tells Xt that the text could not be converted.
Boolean cvt_string_to_bool3(Display *dpy, XrmValuePtr, Cardinal *, XrmValuePtr from, XrmValuePtr to, XtPointer *) {
    // Static because its address may be handed out and read after the return. The next conversion
    // overwrites it, so a caller has to copy the value at once.
    static char result;
    // A null address becomes a string that matches none of the words below, so it ends in the
    // warning branch instead of crashing here.
    std::string text = from->addr ? static_cast<const char *>(from->addr) : "";
    // Works on a copy, as the source text belongs to the caller. The cast to unsigned char is
    // needed because tolower is undefined for negative values, which a plain char above 127 can
    // have.
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Whole words are compared, after lowering: "On" and "YES" count as true, but "t" or "yes"
    // with a trailing blank is refused.
    if (text == "true" || text == "yes" || text == "on" || text == "1")
        result = BOOL3_TRUE;
    else if (text == "false" || text == "no" || text == "off" || text == "0")
        result = BOOL3_FALSE;
    else if (text == "maybe")
        result = BOOL3_MAYBE;
    else {
        // The warning shows the text as the user wrote it, not the lowered copy.
        XtDisplayStringConversionWarning(dpy, from->addr ? static_cast<char *>(from->addr) : const_cast<char *>(""),
                                         const_cast<char *>(XtRBoolean));
        // Leaves before the destination is touched, so a failed conversion changes nothing in it.
        return False;
    }
    // The result is one byte, so a buffer of any size other than zero can hold it. Without a
    // usable buffer the address of the static is handed out.
    if (to->addr != nullptr && to->size != 0)
        *to->addr = result;
    else
        to->addr = &result;
    // Must agree with the sizeof(char) in the install entry of application_resources; Xt uses the
    // size to see how much the converter delivered.
    to->size = 1;
    return True;
}

// Wraps Xt's own string-to-pixel converter and replaces the two symbolic default colours by real
// colour names. The Xt converter would answer those with the screen's black and white pixels,
// which belong to the default colormap and can mean other colours in a different one. A named
// colour is looked up in the colormap given in args.
Boolean cvt_string_to_visual_pixel(Display *dpy, XrmValuePtr args, Cardinal *num_args, XrmValuePtr from,
                                   XrmValuePtr to, XtPointer *data) {
    // The address may be null; the test below checks for that before any comparison.
    const char *name = static_cast<const char *>(from->addr);
    // A copy of the descriptor, not of the text. Changing it leaves the caller's value as it was,
    // and any other colour name goes on unchanged.
    XrmValue replaced = *from;
    // The comparison is exact, including case, and the two names are those used as defaults in
    // color_resources.
    if (name != nullptr && (std::strcmp(name, "XtDefaultForeground") == 0 ||
                            std::strcmp(name, "XtDefaultBackground") == 0)) {
        // The outer test has let only the two names through, so anything that is not the
        // foreground is the background here.
        bool fore = std::strcmp(name, "XtDefaultForeground") == 0;
        // Reverse video swaps the two defaults only: the foreground becomes white and the
        // background black. A colour set by name is not swapped here.
        if (resource.reverse_video)
            fore = !fore;
        // Both are string literals, so the address put into the replaced value stays valid for as
        // long as the converter may look at it.
        const char *colour = fore ? "black" : "white";
        replaced.addr = const_cast<char *>(colour);
        // Xt counts the closing null byte in the size of a string value: "black" gives 6.
        replaced.size = static_cast<unsigned>(std::strlen(colour) + 1);
    }
    // The arguments and the closure go through untouched, so the Xt converter checks the argument
    // count, allocates the colour and reports failure just as it would without this wrapper.
    return XtCvtStringToPixel(dpy, args, num_args, &replaced, to, data);
}

namespace {

// One magnifier size. A width of 0 is what read_magnifier_sizes stores for an unusable height, and
// what get_magglass_width returns for an index that does not exist.
struct magnifier_size {
    int w, h;
};
// The built-in sizes, overwritten in place by read_magnifier_sizes. Row i belongs to
// resource.mg_arg[i], that is magnifierSize1 to magnifierSize5. A sixth row would need a sixth
// mg_arg element and resource entry, as the reading loop runs over the rows of this table.
magnifier_size magnifier_sizes[] = {{200, 150}, {400, 250}, {700, 500}, {1000, 800}, {1200, 1200}};

} // namespace

// Derived from the table, so the bounds checks below and the reading loop follow when rows are
// added or removed.
int get_magglass_items() { return static_cast<int>(sizeof magnifier_sizes / sizeof magnifier_sizes[0]); }
// The index counts from 0, so magnifierSize1 is index 0. An index outside the table, negative ones
// included, gives 0 instead of a read beyond the array.
int get_magglass_width(int i) { return i >= 0 && i < get_magglass_items() ? magnifier_sizes[i].w : 0; }
// Same bounds rule as for the width. A width of 0 can come with a height that is 0 or negative, so
// callers should test the width first.
int get_magglass_height(int i) { return i >= 0 && i < get_magglass_items() ? magnifier_sizes[i].h : 0; }


namespace {

// The mode part of a "mode:dpi" mfMode; the toolkit's own string stays as
// it is.
std::string mfmode_copy;

// The -safer of the start-up, kept for the whole run.
bool safer_for_run = false;

// Reads the number at the start of a text and ignores what follows: "200x150" gives 200. Text
// without leading digits gives 0, so a caller that cannot accept 0 has to test for it. The text
// must not be null.
int leading_int(const char *text) {
    long n = std::strtol(text, nullptr, 10);
    // Where long is wider than int, a plain conversion would keep only some of the bits. Limiting
    // it makes 99999999999 come out as INT_MAX instead of an unrelated number.
    return n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : static_cast<int>(n);
}

// Makes safer mode stick and carries it over to the settings that depend on it. It has to run
// after each fetch of the resources, because a fetch writes all three fields anew.
void apply_safer() {
    // The flag is only ever raised, here and nowhere else. A later fetch that finds safer false
    // therefore cannot undo it.
    if (resource.safer)
        safer_for_run = true;
    // Tests the flag and not the field, so the settings are forced again even when the field has
    // been reset since.
    if (safer_for_run) {
        // Written back so that code which reads the field sees the mode that is in force.
        resource.safer = True;
        // Safer wins over -allowshell, whatever their order on the command line.
        resource.allow_shell = False;
        // Likewise overrides -nogssafer.
        resource.gs_safer = True;
    }
}

// The start-up check, which reports a bad value before replacing it. reload_application_resources
// applies the same range without a message.
void check_link_style() {
    // The cast covers both ends with one comparison: a negative value turns into a very large
    // unsigned one, so -1 fails the test just like 4.
    if (static_cast<unsigned>(resource.link_style) > 3) {
        // Has to come before the assignment, since the message prints the rejected value.
        pemu_error("Unrecognized value %d for resource \"linkstyle\" (valid range is 0 - 3); assuming 3.",
                   resource.link_style);
        resource.link_style = 3;
    }
}

// Tries the paper name that was asked for and falls back to a4. An unknown name is not fatal: the
// user is told and start-up goes on.
void check_paper() {
    // The call is both test and action: when it succeeds, the paper has been set and nothing is
    // left to do.
    if (set_paper_type(resource.paper))
        return;
    // The field can be null, and a null pointer for %s is undefined in the printf family.
    const char *paper = resource.paper ? resource.paper : "";
    // Kept in a local string because both reports below use its characters; c_str() of a temporary
    // would be gone after one statement.
    std::string list = paper_types_list();
    // Goes to stderr as well as to the message window, so the text is also there for someone who
    // started the program from a terminal.
    std::fprintf(stderr, "Unrecognized value `%s' for paper type option; using a4 instead.\n%s\n", paper,
                 list.c_str());
    // The list is passed ahead of the format and apart from it, so only the paper name is an
    // argument to the format.
    show_message(globals.widgets.top_level, MSG_WARNING, list.c_str(),
                 "Unrecognized value `%s' for paper type option; using a4 instead.", paper);
    // The result is not looked at, so the name used here must stay one that set_paper_type knows.
    set_paper_type("a4");
}

// Takes sizes written as "300x200" or as one number for a square: "300" becomes 300 by 300. It
// changes magnifier_sizes itself, so the get_magglass functions give the built-in values until
// this has run.
void read_magnifier_sizes() {
    // Indexes mg_arg by table row, so that array needs at least as many elements as the table has
    // rows.
    for (int i = 0; i < get_magglass_items(); ++i) {
        const char *text = resource.mg_arg[i];
        // Not set by the user: the built-in size of this row stays.
        if (text == nullptr)
            continue;
        // A reference, because the result has to land in the table and not in a copy.
        magnifier_size &size = magnifier_sizes[i];
        // Both sides get the first number, which is the final answer for a square. For "300x200"
        // the height of 300 is only provisional and is replaced below.
        size.w = size.h = leading_int(text);
        // Only a small x separates the two numbers. With "300X200" none is found and the size
        // stays 300 by 300.
        if (const char *x = std::strchr(text, 'x')) {
            // Reads from behind the x. In "300x" nothing is left to read, which gives a height of
            // 0.
            size.h = leading_int(x + 1);
            // A height that is missing, zero or negative spoils the whole entry, and this is
            // recorded in the width: "300x" ends up with width 0.
            if (size.h <= 0)
                size.w = 0;
        }
    }
}

// Accepts a palette by its first letter alone and makes sure that this letter is upper case. What
// follows the letter is not checked.
void check_palette() {
    // Static, so the pointers put into resource.gs_palette below refer to storage that lasts. They
    // point at literals, so nobody may write through that field.
    static const char *const upper_case[] = {"C", "G", "M"};
    // The switch reads the first character and the message prints the text, so a null has to be
    // replaced before either.
    const char *palette = resource.gs_palette ? resource.gs_palette : "";
    switch (*palette) {
    // Already upper case: the text is left as it is, with the rest of the word. The default
    // "Color" takes this path.
    case 'C':
    case 'G':
    case 'M':
        return;
    // The field is pointed at another string instead of being changed in place, as its text came
    // from Xt and may be shared. Only the letter survives: "color" becomes "C".
    case 'c':
        resource.gs_palette = const_cast<char *>(upper_case[0]);
        return;
    case 'g':
        resource.gs_palette = const_cast<char *>(upper_case[1]);
        return;
    case 'm':
        resource.gs_palette = const_cast<char *>(upper_case[2]);
        return;
    // Unlike an unknown paper or link style, an unknown palette gets no substitute.
    default:
        pemu_fatal("Invalid value %s for gs palette option", palette);
    }
}

} // namespace

// Splits a mode written as "mode:dpi": "ljfour:600" leaves "ljfour" in mfmode and 600 in
// pixels_per_inch. At start-up this belongs before check_resource_values, which tests the
// resolution and uses it for the default offsets. A value without a colon changes nothing, so
// calling it again on a mode already split does no harm.
void split_mfmode() {
    // No mode was given; the resolution stays as pixelsPerInch set it.
    if (resource.mfmode == nullptr)
        return;
    // The last colon counts, so a mode name may contain colons itself: "a:b:600" splits into "a:b"
    // and 600.
    const char *colon = std::strrchr(resource.mfmode, ':');
    if (colon == nullptr)
        return;
    // The number in the mode replaces whatever pixelsPerInch or -p gave. Text without digits
    // behind the colon gives 0, which check_resource_values rejects if it runs afterwards.
    resource.pixels_per_inch = leading_int(colon + 1);
    // Copies only the part before the colon. Cutting the original text in place could also change
    // the value Xt holds, and a later reload would then no longer find the resolution.
    mfmode_copy.assign(resource.mfmode, static_cast<size_t>(colon - resource.mfmode));
    // The field now points into mfmode_copy, which exists until the program ends. The next split
    // may move or overwrite that buffer, so a pointer kept from before a reload may no longer be
    // valid.
    resource.mfmode = mfmode_copy.data();
}

// Derives the single expert flag from the bits of expert_mode. All parts shown means not expert
// and none shown means expert. With only some shown neither word fits, and the flag keeps its
// value.
void update_expert_mode_flag() {
    // Masks first, so bits outside XPRT_SHOW_ALL do not keep a full set from being recognised.
    if ((resource.expert_mode & XPRT_SHOW_ALL) == XPRT_SHOW_ALL)
        resource.expert = False;
    else if (resource.expert_mode == 0)
        resource.expert = True;
}

// Checks the fetched resources and computes the values derived from them. Numbers nothing can be
// done with end the program through show_usage_and_exit, which does not return, so the code after
// each test can rely on it. Milder mistakes are replaced by a default. The order counts: the
// resolution is tested before the offsets use it, and the expert settings are brought in line
// last.
void check_resource_values() {
    // Zero passes here, unlike for density and resolution. It is not above 1, so it is not copied
    // to page_win further down.
    if (resource.shrink_factor < 0) {
        pemu_error("Invalid shrink factor: %d.", resource.shrink_factor);
        show_usage_and_exit(1);
    }
    // Zero is refused as well as negative values, so code that runs later can count on at least 1.
    if (resource.density <= 0) {
        pemu_error("Invalid shrink density: %d.", resource.density);
        show_usage_and_exit(1);
    }
    // From here on the resolution is at least 1. The default offsets below are taken straight from
    // it.
    if (resource.pixels_per_inch <= 0) {
        pemu_error("Invalid dpi value: %d.", resource.pixels_per_inch);
        show_usage_and_exit(1);
    }
    // Corrects the value instead of leaving, so start-up continues after the message.
    check_link_style();
    // With 0 or 1 page_win.shrinkfactor is left as it was, so the requested value has to be read
    // from the resource in those cases.
    if (resource.shrink_factor > 1)
        page_win.shrinkfactor = resource.shrink_factor;

    // The texts are kept and the results go into separate fields, so "not set" can still be told
    // from a margin of 0. An unset margin counts as 0.
    resource.sidemargin_int = resource.sidemargin ? dimen_to_pixels(resource.sidemargin, false) : 0;
    // -margins sets the class of both margins, so this and the line above can read the same text.
    resource.topmargin_int = resource.topmargin ? dimen_to_pixels(resource.topmargin, false) : 0;
    // An unset offset is one inch, the usual origin of a TeX page: at 600 dots per inch that is
    // 600 pixels. An offset given as zero is not the same as an unset one.
    resource.xoffset_int = resource.xoffset ? dimen_to_pixels(resource.xoffset, true) : resource.pixels_per_inch;
    // Handled apart from the x offset, so setting only one of them leaves the other at one inch.
    resource.yoffset_int = resource.yoffset ? dimen_to_pixels(resource.yoffset, true) : resource.pixels_per_inch;

    // May open a message about an unknown paper; the remaining checks still run after it.
    check_paper();
    read_magnifier_sizes();
    // Makes -safer of the start-up permanent. Later reloads rely on this call having seen the
    // original value.
    apply_safer();
    // Can end in a fatal error, in contrast to the paper and link style checks.
    check_palette();
    // The expert switch is stronger than expertMode: it clears every bit, even those the user
    // asked for by number.
    if (resource.expert)
        resource.expert_mode = 0;
    // Covers the other direction: expertMode 0 without -expert switches the flag on. After the
    // line above with expert set, it only confirms the flag.
    update_expert_mode_flag();
}

// Fetches the resources again into the same global record, which replaces the values changed since
// start-up. Every field named in the two tables is overwritten, so what start-up had derived
// inside those fields must be made again: the mode without its resolution and the settings forced
// by safer. The link style is brought back into range as well.
void reload_application_resources() {
    // Goes first because it sets resource.reverse_video, which the colour conversion of the second
    // fetch may need.
    XtGetApplicationResources(globals.widgets.top_level, &resource, application_resources,
                              application_resources_count, nullptr, 0);
    // Also writes hl_Pixel, which follows the new foreground when no highlight colour is set.
    XtGetApplicationResources(globals.widgets.top_level, &resource, color_resources, color_resources_count, nullptr,
                              0);
    // What start-up made of these holds for the whole run: kpathsea was
    // started with the split mode, and -safer is not for a dialog to lift.
    split_mfmode();
    // The fetch has just put back the plain resource values, possibly with allow_shell on. The
    // flag raised at start-up forces them again, even if safer itself now reads false.
    apply_safer();
    // Quietly uses 3 for a value out of range, negative ones included; check_link_style would
    // report an error for the same value.
    if (static_cast<unsigned>(resource.link_style) > 3)
        resource.link_style = 3;
}

// Answers from all three sources instead of trusting allow_shell alone. If that field is switched
// on after apply_safer has run, the flag of the start-up still says no.
bool allow_shell_in_force() { return resource.allow_shell && !safer_for_run && !resource.safer; }
// The mirror image of the function above: here one true source is enough, so switching off
// gs_safer alone has no effect while safer mode holds.
bool gs_safer_in_force() { return resource.gs_safer || safer_for_run || resource.safer; }
