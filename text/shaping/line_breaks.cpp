#include "text/shaping/line_breaks.h"

#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <type_traits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <hb.h>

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

// ICU reports warnings as negative codes and success as zero; neither stops the work.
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

// libthai's word breaking, as far as it is called here (thbrk.h): the
// dictionary Pango breaks Thai with. Loaded at run time where ICU is, if
// it is there; without it Thai is broken by ICU's own dictionary.
struct Thai {
    void* (*th_brk_new)(const char*);
    int (*th_brk_find_breaks)(void*, const unsigned char*, int*, std::size_t);
    void* breaker = nullptr;
};

Thai* load_thai() {
    static Thai thai{};
    static const bool loaded = [] {
        void* library = dlopen("libthai.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return false;
        thai.th_brk_new = reinterpret_cast<void* (*)(const char*)>(dlsym(library, "th_brk_new"));
        thai.th_brk_find_breaks = reinterpret_cast<int (*)(void*, const unsigned char*, int*, std::size_t)>(
            dlsym(library, "th_brk_find_breaks"));
        if (thai.th_brk_new == nullptr || thai.th_brk_find_breaks == nullptr) return false;
        thai.breaker = thai.th_brk_new(nullptr);  // its default dictionary
        return thai.breaker != nullptr;
    }();
    return loaded ? &thai : nullptr;
}

// A Thai letter, vowel, tone mark or digit: those TIS-620 encodes.
bool thai_letter(char32_t c) { return (c >= 0x0E01 && c <= 0x0E3A) || (c >= 0x0E3F && c <= 0x0E5B); }

// Whether `c` belongs to the scripts of South-East Asia written without
// spaces (line break class SA). ICU finds their words in dictionaries;
// Pango takes their letters as alphabetic and their marks as combining
// (UAX #14's fallback), so that a line breaks inside such a word only
// where the word does not fit; Thai's words it finds with libthai, which
// zelk asks too where it is there.
bool complex_context(char32_t c, bool thai_apart) {
    if (thai_letter(c)) return thai_apart;
    return icu.u_getIntPropertyValue(static_cast<int32_t>(c), kLineBreakProperty) == kComplexContext;
}

// Whether ICU's break at `at` falls between two such characters. A mark
// before it belongs to its base (UAX #14's LB9): after a soft hyphen and
// a tone mark a line may still break.
bool inside_complex_context(std::string_view text, std::size_t at, bool thai_apart) {
    {
        std::size_t after = at;
        if (!complex_context(next_code_point(text, after), thai_apart)) return false;
    }
    std::size_t end = at;
    while (end > 0) {
        const std::size_t before = start_of_previous(text, end);
        std::size_t i = before;
        const char32_t c = next_code_point(text, i);
        if (!complex_context(c, thai_apart)) return false;
        switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
            case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
            case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
                end = before;  // a mark: its base decides
                break;
            default: return true;
        }
    }
    return false;
}

// Whether `c` takes the script of the run it stands in (white space,
// punctuation, digits, marks), as Pango's runs take it.
bool shared_by_scripts(char32_t c) {
    const hb_script_t script = hb_unicode_script(hb_unicode_funcs_get_default(), c);
    return script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED;
}

// libthai's breaks inside each run of Thai of `text` (its letters and the
// characters of no script of their own after them, as Pango gives libthai
// its Thai runs: a no-break space before a Thai word is a place to break
// to libthai), in byte offsets, added to `positions`, which stay
// ascending. A character TIS-620 lacks is libthai's unknown one.
void add_thai_breaks(const Thai& thai, std::string_view text, std::vector<std::size_t>& positions) {
    std::vector<unsigned char> tis;
    std::vector<std::size_t> bytes;  // where each of its characters begins
    std::vector<int> breaks;
    std::size_t i = 0;
    while (i < text.size()) {
        tis.clear();
        bytes.clear();
        for (std::size_t at = i; at < text.size();) {
            const std::size_t begin = at;
            const char32_t c = next_code_point(text, at);
            if (thai_letter(c)) {
                tis.push_back(static_cast<unsigned char>(c - 0x0E00 + 0xA0));
            } else if (!tis.empty() && c != 0 && shared_by_scripts(c)) {
                tis.push_back(c < 0x80 ? static_cast<unsigned char>(c) : 0xFF);
            } else {
                break;
            }
            bytes.push_back(begin);
            i = at;
        }
        if (tis.size() > 1 && tis.size() < static_cast<std::size_t>(INT32_MAX)) {
            tis.push_back(0);
            breaks.resize(tis.size());
            const int found = thai.th_brk_find_breaks(thai.breaker, tis.data(), breaks.data(), breaks.size());
            for (int k = 0; k < found; ++k) {
                const auto letter = static_cast<std::size_t>(breaks[static_cast<std::size_t>(k)]);
                if (letter > 0 && letter < bytes.size()) positions.push_back(bytes[letter]);
            }
        }
        if (tis.empty()) {
            next_code_point(text, i);
        }
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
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
    // libthai and its dictionary are loaded for a text with Thai alone
    // (U+0E00 to U+0E7F begin E0 B8 or E0 B9 in UTF-8).
    const bool has_thai = text.find("\xE0\xB8") != std::string_view::npos || text.find("\xE0\xB9") != std::string_view::npos;
    const Thai* thai = kind == Kind::kWords && has_thai ? load_thai() : nullptr;
    icu.ubrk_first(iterator);
    for (int32_t at = icu.ubrk_next(iterator); at != kDone; at = icu.ubrk_next(iterator)) {
        const auto position = static_cast<std::size_t>(at);
        if (kind == Kind::kWords && position < text.size() && inside_complex_context(text, position, thai != nullptr)) {
            continue;
        }
        positions.push_back(position);
    }
    if (thai != nullptr) add_thai_breaks(*thai, text, positions);
    return true;
}
