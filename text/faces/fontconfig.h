// libfontconfig, loaded at run time for the runs that ask fontconfig's
// world: a font by name, or fonts that fill in characters the first face
// lacks. A run given a path and nothing else never loads it.
#ifndef ZELK_TEXT_FACES_FONTCONFIG_H
#define ZELK_TEXT_FACES_FONTCONFIG_H

#include <fontconfig/fontconfig.h>

#include <string>

// The functions of libfontconfig this program calls.
struct Fontconfig {
    decltype(&FcInitLoadConfigAndFonts) init;
    decltype(&FcNameParse) parse;
    decltype(&FcConfigSubstitute) substitute;
    decltype(&FcDefaultSubstitute) default_substitute;
    decltype(&FcFontMatch) match;
    decltype(&FcFontSort) sort;
    decltype(&FcFontSetDestroy) destroy_set;
    decltype(&FcFreeTypeQuery) query;
    decltype(&FcPatternCreate) create;
    decltype(&FcPatternAddString) add_string;
    decltype(&FcPatternAddInteger) add_integer;
    decltype(&FcPatternGetString) get_string;
    decltype(&FcPatternGetInteger) get_integer;
    decltype(&FcPatternGetBool) get_bool;
    decltype(&FcPatternGetCharSet) get_charset;
    decltype(&FcCharSetHasChar) has_char;
    decltype(&FcPatternDestroy) destroy;
    decltype(&FcConfigDestroy) destroy_config;
    decltype(&FcStrCmpIgnoreCase) compare;
};

// Loads libfontconfig.so.1 (once; later calls answer from the first);
// false, with `error` saying why, when it cannot be loaded or lacks a
// function.
bool load_fontconfig(Fontconfig& fc, std::string& error);

#endif
