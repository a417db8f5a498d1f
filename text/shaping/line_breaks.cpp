#include "text/shaping/line_breaks.h"

#include <dlfcn.h>

#include <climits>
#include <type_traits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/memory_pages.h"
#include "text/input/utf8.h"

namespace {

// ICU's C interface, as far as it is called here. Its names carry the
// library's major version ("ubrk_open_72"), found with the library.
using UErrorCode = int;
constexpr int kLine = 2;       // UBRK_LINE
constexpr int kCharacter = 0;  // UBRK_CHARACTER
constexpr int kWord = 1;       // UBRK_WORD
constexpr int32_t kDone = -1;  // UBRK_DONE
constexpr int kLineBreakProperty = 0x1008;  // UCHAR_LINE_BREAK
constexpr int kComplexContext = 24;         // U_LB_COMPLEX_CONTEXT (SA)

struct Icu {
    void* (*utext_openUTF8)(void*, const char*, int64_t, UErrorCode*);
    void* (*utext_close)(void*);
    void* (*ubrk_open)(int, const char*, const uint16_t*, int32_t, UErrorCode*);
    void (*ubrk_setUText)(void*, void*, UErrorCode*);
    int32_t (*ubrk_first)(void*);
    int32_t (*ubrk_next)(void*);
    void (*ubrk_close)(void*);
    int32_t (*u_getIntPropertyValue)(int32_t, int);
};

bool failed(UErrorCode status) { return status > 0; }

// More than libicuuc and its data take mapped.
constexpr std::size_t kIcuRoom = std::size_t{64} << 20;

bool load_icu(Icu& icu, std::string& error, bool& out_of_memory) {
    void* library = nullptr;
    int version = 0;
    std::string present_but;  // why a libicuuc that is there could not be loaded
    for (int v = 90; v >= 50 && library == nullptr; --v) {
        char name[32];
        std::snprintf(name, sizeof name, "libicuuc.so.%d", v);
        library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        version = v;
        if (library == nullptr && present_but.empty()) {
            const char* why = dlerror();
            if (why != nullptr && std::strstr(why, "No such file") == nullptr) present_but = why;
        }
    }
    if (library == nullptr) {
        // The loader says "failed to map segment" and the like where the
        // memory to map ICU and its data (some 35 MB) is short: that is a
        // run out of memory, not a system without ICU.
        if (!present_but.empty() && !memory_to_spare(kIcuRoom)) {
            out_of_memory = true;
            error = "Out of memory";
            return false;
        }
        error = present_but.empty() ? "libicuuc (ICU) cannot be loaded" : present_but;
        return false;
    }
    const auto get = [&](auto& function, const char* name) {
        char versioned[64];
        std::snprintf(versioned, sizeof versioned, "%s_%d", name, version);
        void* symbol = dlsym(library, versioned);
        if (symbol == nullptr) symbol = dlsym(library, name);
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(symbol);
        return function != nullptr;
    };
    if (get(icu.utext_openUTF8, "utext_openUTF8") && get(icu.utext_close, "utext_close") &&
        get(icu.ubrk_open, "ubrk_open") && get(icu.ubrk_setUText, "ubrk_setUText") &&
        get(icu.ubrk_first, "ubrk_first") && get(icu.ubrk_next, "ubrk_next") && get(icu.ubrk_close, "ubrk_close") &&
        get(icu.u_getIntPropertyValue, "u_getIntPropertyValue")) {
        return true;
    }
    error = "libicuuc lacks a function zelk calls";
    return false;
}

Icu icu{};

// Whether `c` belongs to the scripts of South-East Asia written without
// spaces (line break class SA) but Thai. ICU finds their words in
// dictionaries; Pango takes their letters as alphabetic and their marks as
// combining (UAX #14's fallback), so that a line breaks inside such a word
// only where the word does not fit. Thai it breaks by a dictionary, as ICU
// does.
bool complex_context_but_thai(char32_t c) {
    if (c >= 0x0E00 && c <= 0x0E7F) return false;
    return icu.u_getIntPropertyValue(static_cast<int32_t>(c), kLineBreakProperty) == kComplexContext;
}

// Whether a line may not begin at `at` by that rule: between two such
// characters.
bool inside_complex_context(std::string_view text, std::size_t at) {
    std::size_t before = at - 1;
    while (before > 0 && is_continuation_byte(text[before])) --before;
    if (!complex_context_but_thai(next_code_point(text, before))) return false;
    return complex_context_but_thai(next_code_point(text, at));
}

}  // namespace

bool LineBreaks::load(std::string& error, bool* out_of_memory) {
    static std::string why;
    static bool short_of_memory = false;
    static const bool loaded = load_icu(icu, why, short_of_memory);
    error = why;
    if (out_of_memory != nullptr) *out_of_memory = short_of_memory;
    return loaded;
}

LineBreaks::~LineBreaks() {
    for (void* iterator : iterators_) {
        if (iterator != nullptr) icu.ubrk_close(iterator);
    }
    if (text_ != nullptr) icu.utext_close(text_);
}

bool LineBreaks::find(std::string_view text, Kind kind, std::vector<std::size_t>& positions) {
    positions.clear();
    std::string error;
    if (!load(error) || text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    UErrorCode status = 0;
    text_ = icu.utext_openUTF8(text_, text.data(), static_cast<int64_t>(text.size()), &status);
    if (failed(status) || text_ == nullptr) return false;
    const int which = kind == Kind::kWords ? 0 : kind == Kind::kCharacters ? 1 : 2;
    void*& iterator = iterators_[which];
    if (iterator == nullptr) {
        const int type = kind == Kind::kWords ? kLine : kind == Kind::kCharacters ? kCharacter : kWord;
        iterator = icu.ubrk_open(type, "", nullptr, 0, &status);
        if (failed(status) || iterator == nullptr) return false;
    }
    icu.ubrk_setUText(iterator, text_, &status);
    if (failed(status)) return false;
    icu.ubrk_first(iterator);
    for (int32_t at = icu.ubrk_next(iterator); at != kDone; at = icu.ubrk_next(iterator)) {
        const auto position = static_cast<std::size_t>(at);
        if (kind == Kind::kWords && position < text.size() && inside_complex_context(text, position)) continue;
        positions.push_back(position);
    }
    return true;
}
