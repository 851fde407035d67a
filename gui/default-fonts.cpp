// Default fonts as font sets made here, so that no conversion of a font
// name runs: the toolkit's String-to-FontSet converter warns whenever the
// server lacks fonts for some of the locale's character sets, which in a
// UTF-8 locale is nearly always. The characters of the fonts there are
// shown all the same.
#include "gui/default-fonts.h"

#include <Xm/Xm.h>
#include <X11/Xresource.h>

#include <string>

namespace {

constexpr const char DEFAULT_BASE_FONT[] = "fixed";

struct default_kind {
    const char *render_table, *render_table_class, *font_list, *font_list_class, *type;
};

// The resources through which Motif's shells and bulletin boards give
// buttons, labels and text widgets their fonts. A font list named by the
// user at that level would lose against a render table, so each kind is
// looked at under both names.
const default_kind default_kinds[] = {
    {XmNbuttonRenderTable, XmCButtonRenderTable, XmNbuttonFontList, XmCButtonFontList, XmRButtonRenderTable},
    {XmNlabelRenderTable, XmCLabelRenderTable, XmNlabelFontList, XmCLabelFontList, XmRLabelRenderTable},
    {XmNtextRenderTable, XmCTextRenderTable, XmNtextFontList, XmCTextFontList, XmRTextRenderTable},
};

bool set_for_shell(XrmDatabase db, Widget top_level, const char *name, const char *class_name) {
    String shell_name = nullptr, shell_class = nullptr;
    XtGetApplicationNameAndClass(XtDisplay(top_level), &shell_name, &shell_class);
    XrmQuark names[] = {XrmStringToQuark(shell_name), XrmStringToQuark(name), NULLQUARK};
    XrmQuark classes[] = {XrmStringToQuark(shell_class), XrmStringToQuark(class_name), NULLQUARK};
    XrmRepresentation type;
    XrmValue value;
    return XrmQGetResource(db, names, classes, &type, &value);
}

// Kept for the run: widgets take copies of it.
XmRenderTable default_render_table(Widget w, XFontSet font_set) {
    static XmRenderTable table = nullptr;
    if (table == nullptr) {
        Arg args[2];
        Cardinal n = 0;
        XtSetArg(args[n], XmNfontType, XmFONT_IS_FONTSET); n++;
        XtSetArg(args[n], XmNfont, font_set); n++;
        XmRendition rendition = XmRenditionCreate(w, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), args, n);
        table = XmRenderTableAddRenditions(nullptr, &rendition, 1, XmMERGE_REPLACE);
        XmRenditionFree(rendition);
    }
    return table;
}

} // namespace

XFontSet default_font_set(Display *dpy) {
    static XFontSet font_set = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        char **missing = nullptr;
        int missing_count = 0;
        char *def_string = nullptr;
        font_set = XCreateFontSet(dpy, DEFAULT_BASE_FONT, &missing, &missing_count, &def_string);
        if (missing != nullptr)
            XFreeStringList(missing);
    }
    return font_set;
}

void install_default_fonts(Widget top_level) {
    Display *dpy = XtDisplay(top_level);
    XFontSet font_set = default_font_set(dpy);
    if (font_set == nullptr)
        return;
    XmRenderTable table = default_render_table(top_level, font_set);
    XrmDatabase db = XtDatabase(dpy);
    XrmDatabase defaults = nullptr;
    for (const default_kind &k : default_kinds) {
        if (set_for_shell(db, top_level, k.render_table, k.render_table_class) ||
            set_for_shell(db, top_level, k.font_list, k.font_list_class))
            continue;
        // A value of the resource's own type goes to the widget as it is.
        XrmValue value;
        value.size = sizeof table;
        value.addr = reinterpret_cast<XPointer>(&table);
        std::string specifier = std::string("*") + k.render_table;
        XrmPutResource(&defaults, specifier.c_str(), k.type, &value);
    }
    if (defaults != nullptr)
        XrmCombineDatabase(defaults, &db, False);
}
