#include "text/faces/fontconfig.h"

#include <dlfcn.h>

#include <type_traits>

namespace {

bool load_now(Fontconfig& fc, std::string& error) {
    void* library = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        error = why != nullptr ? why : "libfontconfig.so.1 cannot be loaded";
        return false;
    }
    const auto get = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
        return function != nullptr;
    };
    if (get(fc.init, "FcInitLoadConfigAndFonts") && get(fc.parse, "FcNameParse") &&
        get(fc.substitute, "FcConfigSubstitute") && get(fc.default_substitute, "FcDefaultSubstitute") &&
        get(fc.match, "FcFontMatch") && get(fc.sort, "FcFontSort") && get(fc.destroy_set, "FcFontSetDestroy") &&
        get(fc.query, "FcFreeTypeQuery") && get(fc.create, "FcPatternCreate") &&
        get(fc.add_string, "FcPatternAddString") && get(fc.add_integer, "FcPatternAddInteger") &&
        get(fc.get_string, "FcPatternGetString") && get(fc.get_integer, "FcPatternGetInteger") &&
        get(fc.get_bool, "FcPatternGetBool") && get(fc.get_charset, "FcPatternGetCharSet") &&
        get(fc.has_char, "FcCharSetHasChar") && get(fc.destroy, "FcPatternDestroy") &&
        get(fc.destroy_config, "FcConfigDestroy") && get(fc.compare, "FcStrCmpIgnoreCase")) {
        return true;
    }
    error = "libfontconfig.so.1 lacks a function zelk calls";
    return false;
}

}  // namespace

bool load_fontconfig(Fontconfig& fc, std::string& error) {
    static Fontconfig loaded{};
    static std::string why;
    static const bool ok = load_now(loaded, why);
    fc = loaded;
    error = why;
    return ok;
}
