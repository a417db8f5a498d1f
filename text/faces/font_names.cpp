#include "text/faces/font_names.h"

#include <cmath>

#include "base/memory_pages.h"
#include "text/faces/font_catalogue.h"

namespace {

const FcChar8* text_of(const char* s) { return reinterpret_cast<const FcChar8*>(s); }

// Whether one of the families `asked` holds is one of those of `match`
// (fontconfig compares families ignoring case); true when none is asked.
bool family_matches(const Fontconfig& fc, FcPattern* asked, FcPattern* match, std::string& wanted) {
    FcChar8* family = nullptr;
    if (fc.get_string(asked, FC_FAMILY, 0, &family) != FcResultMatch) return true;
    wanted = reinterpret_cast<const char*>(family);
    for (int i = 0; fc.get_string(asked, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        FcChar8* offered = nullptr;
        for (int k = 0; fc.get_string(match, FC_FAMILY, k, &offered) == FcResultMatch; ++k) {
            if (fc.compare(family, offered) == 0) return true;
        }
    }
    return false;
}

}  // namespace

FontNameEnd find_font_by_name(const std::string& name, NamedFont& found, std::string& error, bool family_must_match) {
    const FontCatalogue* catalogue = nullptr;
    switch (open_font_catalogue(catalogue, error)) {
        case CatalogueEnd::kRead: break;
        case CatalogueEnd::kNoFontconfig: return FontNameEnd::kNoFontconfig;
        case CatalogueEnd::kOutOfMemory: return FontNameEnd::kOutOfMemory;
        case CatalogueEnd::kNoDescriptors: return FontNameEnd::kNoDescriptors;
    }
    const Fontconfig& fc = catalogue->fc;
    // fontconfig answers a name it cannot read and an allocation that
    // failed alike: a name it cannot read fails the second time too, and
    // then memory is asked whether it was short.
    FcPattern* asked = fc.parse(text_of(name.c_str()));
    if (asked == nullptr) asked = fc.parse(text_of(name.c_str()));
    if (asked == nullptr) {
        if (!memory_to_spare(kFontconfigRoom)) return FontNameEnd::kOutOfMemory;
        error = "'" + name + "' is not a fontconfig pattern (such as \"DejaVu Serif:bold\")";
        return FontNameEnd::kNotAPattern;
    }
    // A pattern of properties alone (":", ":weight=900") names no family:
    // fontconfig would answer with its default font, which is no font the
    // name asked for.
    FcChar8* family = nullptr;
    if (fc.get_string(asked, FC_FAMILY, 0, &family) != FcResultMatch || *family == '\0') {
        fc.destroy(asked);
        error = "'" + name + "' names no family (such as \"DejaVu Serif:bold\")";
        return FontNameEnd::kNotAPattern;
    }
    FcPattern* pattern = fc.parse(text_of(name.c_str()));
    if (pattern == nullptr || !prepare_pattern(*catalogue, pattern)) {
        if (pattern != nullptr) fc.destroy(pattern);
        fc.destroy(asked);
        return FontNameEnd::kOutOfMemory;
    }
    FcResult result = FcResultNoMatch;
    FcFontSet* fonts = catalogue->fonts;
    FcPattern* match = fc.match(catalogue->config, &fonts, 1, pattern, &result);
    FontNameEnd end = FontNameEnd::kFound;
    std::string wanted;
    FcChar8* file = nullptr;
    if (match == nullptr && fonts->nfont > 0) {
        // Only memory keeps a list that has fonts from a match.
        end = FontNameEnd::kOutOfMemory;
    } else if (match == nullptr || fc.get_string(match, FC_FILE, 0, &file) != FcResultMatch ||
               (family_must_match && !family_matches(fc, asked, match, wanted))) {
        error = "no installed font is of the family '" + (wanted.empty() ? name : wanted) + "' (fc-list : family names them)";
        end = FontNameEnd::kNoSuchFamily;
    } else {
        found.path = reinterpret_cast<const char*>(file);
        int index = 0;
        if (fc.get_integer(match, FC_INDEX, 0, &index) != FcResultMatch || index < 0) index = 0;
        found.face = static_cast<unsigned>(index) & 0xFFFF;
        found.instance = static_cast<unsigned>(index) >> 16;
        FcMatrix* matrix = nullptr;
        if (fc.get_matrix(match, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix != nullptr &&
            std::isfinite(matrix->xy) && std::fabs(matrix->xy) <= 1) {
            found.slant = matrix->xy;
        }
        FcBool embolden = FcFalse;
        found.embolden = fc.get_bool(match, FC_EMBOLDEN, 0, &embolden) == FcResultMatch && embolden == FcTrue;
    }
    if (match != nullptr) fc.destroy(match);
    fc.destroy(pattern);
    fc.destroy(asked);
    return end;
}
