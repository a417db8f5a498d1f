// Fonts by the names people know them by ("DejaVu Serif:bold", "Noto Sans
// CJK JP", "Inter:weight=900"): a fontconfig pattern, answered by the font
// fontconfig matches best. fontconfig is loaded only for such a run, so
// that a run given a path starts as fast as before.
#ifndef ZELK_TEXT_FACES_FONT_NAMES_H
#define ZELK_TEXT_FACES_FONT_NAMES_H

#include <string>

struct NamedFont {
    std::string path;         // the font file found
    unsigned face = 0;        // its font within a collection
    unsigned instance = 0;    // a variable font's named instance plus one; 0: none
    // The slant fontconfig would draw it with (its matrix's xy: x moved by
    // that much of y), for a slant the font does not have.
    double slant = 0;
    // fontconfig would have it emboldened: a bold the font lacks.
    bool embolden = false;
};

enum class FontNameEnd {
    kFound,
    kNotAPattern,       // fontconfig cannot read the name; `error` says why
    kNoSuchFamily,      // no installed font has the family asked for; `error` names it
    kNoFontconfig,      // libfontconfig cannot be loaded; `error` says why
    kOutOfMemory,
    kNoDescriptors,     // too few file descriptors to read the catalogue; `error` says why
};

// The font fontconfig finds for `name`. fontconfig answers every pattern
// with some font: a match whose families hold none of the families asked
// for is a substitute, which would be a wrong result, and is refused. The
// fonts are those of the font catalogue, which never writes fontconfig's
// caches.
// `family_must_match` false: fontconfig's best match is taken whatever its
// family, as Pango takes it for a family the markup names.
FontNameEnd find_font_by_name(const std::string& name, NamedFont& found, std::string& error,
                              bool family_must_match = true);

#endif
