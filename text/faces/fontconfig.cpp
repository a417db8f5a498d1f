#include "text/faces/fontconfig.h"

#include <dlfcn.h>

#include <type_traits>

#include "base/memory_pages.h"

namespace {

FontconfigLoad load_now(Fontconfig& fc, std::string& error) {
    void* library = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        error = why != nullptr ? why : "libfontconfig.so.1 cannot be loaded";
        // The loader says "failed to map segment" and the like where the
        // memory to map the library (or FreeType, which it loads) is short:
        // that is a run out of memory, not a system without fontconfig.
        return memory_to_spare(kFontconfigRoom) ? FontconfigLoad::kMissing : FontconfigLoad::kOutOfMemory;
    }
    const auto get = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
        return function != nullptr;
    };
    if (get(fc.create_config, "FcConfigCreate") && get(fc.destroy_config, "FcConfigDestroy") &&
        get(fc.parse_config, "FcConfigParseAndLoad") &&
        get(fc.parse_config_text, "FcConfigParseAndLoadFromMemory") && get(fc.font_dirs, "FcConfigGetFontDirs") &&
        get(fc.next_string, "FcStrListNext") && get(fc.done_strings, "FcStrListDone") &&
        get(fc.load_cache, "FcDirCacheLoad") && get(fc.cache_fonts, "FcCacheCopySet") &&
        get(fc.cache_subdir_count, "FcCacheNumSubdir") && get(fc.cache_subdir, "FcCacheSubdir") &&
        get(fc.query_all, "FcFreeTypeQueryAll") && get(fc.create_set, "FcFontSetCreate") &&
        get(fc.add_to_set, "FcFontSetAdd") && get(fc.reference, "FcPatternReference") &&
        get(fc.match, "FcFontSetMatch") && get(fc.sort, "FcFontSetSort") && get(fc.get, "FcPatternGet") &&
        get(fc.parse, "FcNameParse") && get(fc.substitute, "FcConfigSubstitute") &&
        get(fc.default_substitute, "FcDefaultSubstitute") && get(fc.destroy_set, "FcFontSetDestroy") &&
        get(fc.query, "FcFreeTypeQuery") && get(fc.create, "FcPatternCreate") &&
        get(fc.add_string, "FcPatternAddString") && get(fc.add_integer, "FcPatternAddInteger") &&
        get(fc.get_string, "FcPatternGetString") && get(fc.get_integer, "FcPatternGetInteger") &&
        get(fc.get_bool, "FcPatternGetBool") && get(fc.get_charset, "FcPatternGetCharSet") &&
        get(fc.get_matrix, "FcPatternGetMatrix") &&
        get(fc.has_char, "FcCharSetHasChar") && get(fc.destroy, "FcPatternDestroy") &&
        get(fc.compare, "FcStrCmpIgnoreCase")) {
        return FontconfigLoad::kLoaded;
    }
    error = "libfontconfig.so.1 lacks a function zelk calls";
    return FontconfigLoad::kMissing;
}

}  // namespace

FontconfigLoad load_fontconfig(Fontconfig& fc, std::string& error) {
    static Fontconfig loaded{};
    static std::string why;
    // Must come after the two statics it fills. Threads arriving during the first call wait for
    // this initialisation to finish.
    static const FontconfigLoad end = load_now(loaded, why);
    fc = loaded;
    error = why;
    return end;
}
