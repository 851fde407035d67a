/*
 * Owns the PRIMARY selection and answers other clients' requests for it. set_selection fixes the
 * size limit and the locale's encoding once, stores a cut copy of the text and registers
 * convert_proc and lose_proc with the toolkit. A request later arrives in convert_proc, which
 * chooses the answer by target: the stored UTF-8 as it stands, text recoded and cut by
 * selection_to_locale, the list of targets, or what Xmu's standard conversion gives. Answers are
 * handed over in memory that the toolkit frees.
 */
#include "gui/selection.h"

#include <X11/StringDefs.h>
#include <X11/Xatom.h>
#include <X11/Xmu/Atoms.h>
#include <X11/Xmu/StdSel.h>
#include <X11/Xutil.h>

#include <strings.h>

#include <cstring>
#include <optional>
#include <vector>

#include "base/messages.h"
#include "base/text-encoding.h"
#include "base/unicode.h"
#include "gui/statusline.h"

void (*selection_lost_proc)() = nullptr;

namespace {

// Fixed at the first selection: what one request may carry.
size_t selection_size = 0;
std::optional<std::string> utf8_text; // none before the first selection
// Read once, together with selection_size, so a later change of the encoding is not seen. Used for
// COMPOUND_TEXT and TEXT.
std::string text_encoding;

bool begins_nocase(const std::string &s, const char *prefix) {
    return strncasecmp(s.c_str(), prefix, std::strlen(prefix)) == 0;
}

// The longest prefix of text, ending on a character boundary, with at most
// n bytes.
size_t utf8_prefix(const std::string &text, size_t n) {
    // Also keeps text[n] below within the string.
    if (n >= text.size())
        return text.size();
    // text[n] is the first byte dropped; while it is a continuation byte (10xxxxxx) the cut would
    // split a character. For the bytes 61 CE A9 and n = 2, text[2] is A9, so n falls to 1 and only
    // the 61 is kept.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        n--;
    return n;
}

std::optional<std::string> convert(const std::string &utf8, const std::string &encoding) {
    if (begins_nocase(encoding, "iso-8859-1") || begins_nocase(encoding, "iso8859-1"))
        return str_utf8_to_ascii(utf8.c_str());
    if (begins_nocase(encoding, "utf-8") || begins_nocase(encoding, "utf8"))
        return utf8;
    // Another client's request: what does not convert is refused, not
    // reported to the user over the page.
    return iconv_try_convert("utf-8", encoding.c_str(), utf8);
}

// STRING is Latin-1 by its definition, whatever the locale.
constexpr const char *string_encoding = "ISO-8859-1";

// An answer the toolkit frees after the transfer.
XtPointer toolkit_copy(const void *data, size_t n) {
    // Must come from XtMalloc: set_selection registers no done procedure, so the toolkit releases
    // the value with XtFree. The added NUL is not counted in the reported length.
    char *copy = XtMalloc(static_cast<Cardinal>(n + 1));
    std::memcpy(copy, data, n);
    copy[n] = '\0';
    return copy;
}

// None is not looked up, since the server would answer it with a BadAtom error.
std::string atom_name(Display *dpy, Atom a) {
    char *name = a != None ? XGetAtomName(dpy, a) : nullptr;
    std::string s = name != nullptr ? name : "(none)";
    if (name != nullptr)
        XFree(name);
    return s;
}

// Answers with the four text targets convert_proc handles itself, followed by those Xmu lists; if
// Xmu declines, the four stand alone. Format 32 data is an array of longs on the client side, so
// the copy takes sizeof(Atom) per element while the length counts atoms, not bytes.
Boolean convert_targets(Widget w, Atom *selection, Time time, Atom *type, XtPointer *value, unsigned long *length,
                        int *format) {
    debug_line(DBG_GUI, "Selection type: targets");
    std::vector<Atom> targets = {atom_from_name(w, "COMPOUND_TEXT"), XA_STRING, atom_from_name(w, "UTF8_STRING"), atom_from_name(w, "TEXT")};
    Atom std_type;
    XtPointer std_value = nullptr;
    unsigned long std_length = 0;
    int std_format = 0;
    Atom request = atom_from_name(w, "TARGETS");
    if (XmuConvertStandardSelection(w, time, selection, &request, &std_type, reinterpret_cast<XPointer *>(&std_value),
                                    &std_length, &std_format)) {
        // Xmu hands atoms back as longs.
        const long *listed = static_cast<const long *>(static_cast<void *>(std_value));
        for (unsigned long i = 0; i < std_length; i++)
            targets.push_back(static_cast<Atom>(listed[i]));
        XtFree(static_cast<char *>(std_value));
    }
    *value = toolkit_copy(targets.data(), targets.size() * sizeof(Atom));
    *length = targets.size();
    *type = XA_ATOM;
    *format = 32;
    return True;
}

// locale_text has to be in the locale's encoding, because Xlib reads it that way. The ICC style
// yields STRING when the text fits that type and COMPOUND_TEXT otherwise.
Boolean convert_text_property(Widget w, Atom *target, Atom *type, XtPointer *value, unsigned long *length,
                              int *format, const std::string &locale_text) {
    debug_line(DBG_GUI, "Selection type: XA_COMPOUND_TEXT");
    XTextProperty prop{};
    char *list[] = {const_cast<char *>(locale_text.c_str())};
    int status = XmbTextListToTextProperty(XtDisplay(w), list, 1, XStdICCTextStyle, &prop);
    // Only negative values are errors. A positive status counts characters that could not be
    // converted, and the property is still usable.
    if (status < 0) {
        statusline_print(10, "XmbTextListToTextProperty failed: %d", status);
        return False;
    }
    *value = toolkit_copy(prop.value, prop.nitems);
    *length = prop.nitems;
    // The reply names the encoding chosen: TEXT is no type of its own.
    *type = prop.encoding != None ? prop.encoding : *target;
    *format = 8;
    XFree(prop.value);
    return True;
}

// Returning False makes the toolkit refuse the request. The targets handled here are tested before
// Xmu is asked, so these answers take precedence over Xmu's.
Boolean convert_proc(Widget w, Atom *selection, Atom *target, Atom *type, XtPointer *value, unsigned long *length,
                     int *format) {
    Display *dpy = XtDisplay(w);
    debug_line(DBG_GUI, "selection target = %lu (%s)", static_cast<unsigned long>(*target),
               atom_name(dpy, *target).c_str());
    if (!utf8_text)
        return False;
    // The request event can be had only while the toolkit is inside this procedure; its time is
    // passed on to Xmu.
    XSelectionRequestEvent *request = XtGetSelectionRequest(w, *selection, nullptr);
    Time time = request != nullptr ? request->time : CurrentTime;

    if (*target == atom_from_name(w, "TARGETS"))
        return convert_targets(w, selection, time, type, value, length, format);
    if (*target == atom_from_name(w, "UTF8_STRING")) {
        debug_line(DBG_GUI, "Selection type: UTF8_STRING");
        *value = toolkit_copy(utf8_text->data(), utf8_text->size());
        *length = utf8_text->size();
        *type = *target;
        *format = 8;
        return True;
    }
    bool is_string = *target == XA_STRING;
    bool is_compound = *target == atom_from_name(w, "COMPOUND_TEXT") || *target == atom_from_name(w, "TEXT");
    if (is_string || is_compound) {
        std::string locale_text;
        if (!selection_to_locale(*utf8_text, is_string ? string_encoding : text_encoding, selection_size,
                                 &locale_text)) {
            debug_line(DBG_GUI, "Selection not convertible to %s", is_string ? string_encoding : text_encoding.c_str());
            return False;
        }
        if (is_compound)
            return convert_text_property(w, target, type, value, length, format, locale_text);
        debug_line(DBG_GUI, "Selection type: XA_STRING");
        *value = toolkit_copy(locale_text.data(), locale_text.size());
        *length = locale_text.size();
        *type = XA_STRING;
        *format = 8;
        return True;
    }
    // Xmu's value goes on without toolkit_copy: it is already XtFree's kind of memory, as the
    // release in convert_targets relies on.
    XPointer std_value = nullptr;
    if (XmuConvertStandardSelection(w, time, selection, target, type, &std_value, length, format)) {
        debug_line(DBG_GUI, "Selection type: standard selection");
        *value = std_value;
        return True;
    }
    std::string name = atom_name(dpy, *target);
    debug_line(DBG_GUI, "Selection type unsupported: %lu (%s)", static_cast<unsigned long>(*target), name.c_str());
    statusline_print(10, "X client asked for an unsupported selection target type: %lu (%s)",
                     static_cast<unsigned long>(*target), name.c_str());
    return False;
}

// The stored text stays; the next set_selection replaces it.
void lose_proc(Widget, Atom *) {
    if (selection_lost_proc != nullptr)
        selection_lost_proc();
}

} // namespace

bool selection_to_locale(const std::string &utf8, const std::string &encoding, size_t limit, std::string *out) {
    std::optional<std::string> converted = convert(utf8, encoding);
    if (!converted)
        return false;
    // A limit of 0 means no limit. Otherwise the size must stay strictly below it.
    if (limit == 0 || converted->size() < limit) {
        *out = std::move(*converted);
        return true;
    }
    // A character may grow (U+03A9 becomes "\03A9"): find the longest part
    // of the text whose conversion fits.
    size_t lo = 0, hi = utf8.size();
    // Holds the conversion of the first lo bytes throughout the search. It stays empty, and the
    // result is still true, when not even the first character fits.
    std::string best;
    while (lo < hi) {
        // Rounded up so that the guess lies above lo; rounded down, hi = lo + 1 would give lo
        // again.
        size_t mid = utf8_prefix(utf8, lo + (hi - lo + 1) / 2);
        // With one three-byte character, lo = 0 and hi = 3, the guess 2 backs off to 0, so hi
        // itself is tried.
        if (mid <= lo) {
            // No boundary between lo and hi but hi itself.
            mid = utf8_prefix(utf8, hi);
            if (mid <= lo)
                break;
        }
        std::optional<std::string> part = convert(utf8.substr(0, mid), encoding);
        if (!part)
            return false;
        // Take "ab" and U+03A9 (4 bytes, converted 7) with limit 6. The guess 2 gives "ab", which
        // fits, so lo = 2; then 4 gives 7 bytes, so hi = 3; no boundary is left above lo and "ab"
        // is the result.
        if (part->size() < limit) {
            lo = mid;
            best = std::move(*part);
        } else {
            hi = mid - 1;
        }
    }
    *out = std::move(best);
    return true;
}

Boolean set_selection(const char *text, Widget w) {
    if (selection_size == 0) {
        // XMaxRequestSize counts units of four bytes: 65535 units make 262140 bytes.
        selection_size = static_cast<size_t>(XMaxRequestSize(XtDisplay(w))) * 4;
        text_encoding = get_text_encoding();
    }
    std::string copy(text);
    // One less than the limit, so the UTF8_STRING answer obeys the same strict bound as
    // selection_to_locale.
    copy.resize(utf8_prefix(copy, selection_size - 1));
    utf8_text = std::move(copy);
    return XtOwnSelection(w, XA_PRIMARY, XtLastTimestampProcessed(XtDisplay(w)), convert_proc, lose_proc, nullptr);
}

void unset_selection(Widget w) {
    if (w != nullptr && XtDisplay(w) != nullptr)
        XtDisownSelection(w, XA_PRIMARY, XtLastTimestampProcessed(XtDisplay(w)));
}

// The result stays None when the conversion fails. The source size includes the NUL, as the
// toolkit expects of strings.
Atom atom_from_name(Widget w, const char *name) {
    Atom a = None;
    XrmValue from{static_cast<unsigned>(std::strlen(name) + 1), const_cast<XPointer>(name)};
    XrmValue to{sizeof a, reinterpret_cast<XPointer>(&a)};
    XtConvertAndStore(w, XtRString, &from, XtRAtom, &to);
    return a;
}
