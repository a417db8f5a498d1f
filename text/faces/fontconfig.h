// libfontconfig, loaded at run time for the runs that ask fontconfig's
// world: a font by name, or fonts that fill in characters the first face
// lacks. A run given a path and nothing else never loads it.
#ifndef ZELK_TEXT_FACES_FONTCONFIG_H
#define ZELK_TEXT_FACES_FONTCONFIG_H

#include <fontconfig/fontconfig.h>

#include <cstddef>
#include <string>

// The functions of libfontconfig this program calls. None of them builds
// fontconfig's own list of fonts (FcInitLoadConfigAndFonts, FcFontMatch,
// FcFontSort and the like do): building it writes the caches of the font
// folders whose caches it could not read (see font_catalogue.h).
struct Fontconfig {
    decltype(&FcConfigCreate) create_config;
    decltype(&FcConfigDestroy) destroy_config;
    decltype(&FcConfigParseAndLoad) parse_config;
    decltype(&FcConfigParseAndLoadFromMemory) parse_config_text;
    decltype(&FcConfigGetFontDirs) font_dirs;
    decltype(&FcStrListNext) next_string;
    decltype(&FcStrListDone) done_strings;
    decltype(&FcDirCacheLoad) load_cache;
    decltype(&FcCacheCopySet) cache_fonts;
    decltype(&FcCacheNumSubdir) cache_subdir_count;
    decltype(&FcCacheSubdir) cache_subdir;
    decltype(&FcFreeTypeQueryAll) query_all;
    decltype(&FcFontSetCreate) create_set;
    decltype(&FcFontSetAdd) add_to_set;
    decltype(&FcPatternReference) reference;
    decltype(&FcFontSetMatch) match;
    decltype(&FcFontSetSort) sort;
    decltype(&FcPatternGet) get;
    decltype(&FcNameParse) parse;
    decltype(&FcConfigSubstitute) substitute;
    decltype(&FcDefaultSubstitute) default_substitute;
    decltype(&FcFontSetDestroy) destroy_set;
    decltype(&FcFreeTypeQuery) query;
    decltype(&FcPatternCreate) create;
    decltype(&FcPatternAddString) add_string;
    decltype(&FcPatternAddInteger) add_integer;
    decltype(&FcPatternGetString) get_string;
    decltype(&FcPatternGetInteger) get_integer;
    decltype(&FcPatternGetBool) get_bool;
    decltype(&FcPatternGetCharSet) get_charset;
    decltype(&FcPatternGetMatrix) get_matrix;
    decltype(&FcCharSetHasChar) has_char;
    decltype(&FcPatternDestroy) destroy;
    decltype(&FcStrCmpIgnoreCase) compare;
};

// More memory than libfontconfig and FreeType take to be mapped, or
// fontconfig to parse its configuration, map a cache or answer a call
// (FreeType takes a font file's size past it): what must be free before
// fontconfig is started, and what is asked after it failed to tell a
// failed allocation from its other failures.
constexpr std::size_t kFontconfigRoom = std::size_t{4} << 20;

enum class FontconfigLoad {
    kLoaded,
    kMissing,      // cannot be loaded, or lacks a function; `error` says why
    kOutOfMemory,  // the loader could not map it for want of memory
};

// Loads libfontconfig.so.1 (once; later calls answer from the first).
FontconfigLoad load_fontconfig(Fontconfig& fc, std::string& error);

#endif
