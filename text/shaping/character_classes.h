// Two classes of characters the line's runs, faces and breaks all ask
// about, each as Pango takes it.
#ifndef ZELK_TEXT_SHAPING_CHARACTER_CLASSES_H
#define ZELK_TEXT_SHAPING_CHARACTER_CLASSES_H

#include <hb.h>

// White space as Pango's log attributes mark it (GLib's g_unichar_isspace):
// the tab, line feed, carriage return and form feed, and Unicode's space,
// line and paragraph separators, a no-break space among them.
inline bool is_white_space(char32_t c) {
    if (c < 0x80) return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
        case HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR:
        case HB_UNICODE_GENERAL_CATEGORY_LINE_SEPARATOR:
        case HB_UNICODE_GENERAL_CATEGORY_PARAGRAPH_SEPARATOR: return true;
        default: return false;
    }
}

// A combining mark: non-spacing, spacing or enclosing.
inline bool is_mark(char32_t c) {
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
        case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK: return true;
        default: return false;
    }
}

#endif
