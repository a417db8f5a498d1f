#include "text/faces/font_names.h"

#include "text/faces/fontconfig.h"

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

FontNameEnd find_font_by_name(const std::string& name, NamedFont& found, std::string& error) {
    Fontconfig fc{};
    if (!load_fontconfig(fc, error)) return FontNameEnd::kNoFontconfig;
    FcPattern* asked = fc.parse(text_of(name.c_str()));
    if (asked == nullptr) {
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
    FcConfig* config = fc.init();
    FcPattern* pattern = fc.parse(text_of(name.c_str()));
    fc.substitute(config, pattern, FcMatchPattern);
    fc.default_substitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = fc.match(config, pattern, &result);
    FontNameEnd end = FontNameEnd::kFound;
    std::string wanted;
    FcChar8* file = nullptr;
    if (match == nullptr || fc.get_string(match, FC_FILE, 0, &file) != FcResultMatch ||
        !family_matches(fc, asked, match, wanted)) {
        error = "no installed font is of the family '" + (wanted.empty() ? name : wanted) + "' (fc-list : family names them)";
        end = FontNameEnd::kNoSuchFamily;
    } else {
        found.path = reinterpret_cast<const char*>(file);
        int index = 0;
        if (fc.get_integer(match, FC_INDEX, 0, &index) != FcResultMatch || index < 0) index = 0;
        found.face = static_cast<unsigned>(index) & 0xFFFF;
        found.instance = static_cast<unsigned>(index) >> 16;
    }
    if (match != nullptr) fc.destroy(match);
    fc.destroy(pattern);
    fc.destroy(asked);
    fc.destroy_config(config);
    return end;
}
