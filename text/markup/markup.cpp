#include "text/markup/markup.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_map>

#include "base/memory_pages.h"
#include "text/input/utf8.h"

namespace {

// Pango's C interface, as far as it is called here, and the layouts of its
// attributes, which its public headers give (pango-attributes.h,
// pango-font.h): stable since Pango 1.0, each attribute's class first.
struct PangoAttrClass {
    int type;  // PangoAttrType
};
struct PangoAttribute {
    const PangoAttrClass* klass;
    unsigned start_index;
    unsigned end_index;
};
struct PangoAttrString {
    PangoAttribute attr;
    char* value;
};
struct PangoAttrInt {
    PangoAttribute attr;
    int value;
};
struct PangoAttrFloat {
    PangoAttribute attr;
    double value;
};
struct PangoColor {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};
struct PangoAttrColor {
    PangoAttribute attr;
    PangoColor color;
};
struct GSList {
    void* data;
    GSList* next;
};
struct GError {
    uint32_t domain;
    int code;
    char* message;
};

// PangoAttrType, as pango-attributes.h numbers it.
enum : int {
    kAttrLanguage = 1, kAttrFamily, kAttrStyle, kAttrWeight, kAttrVariant, kAttrStretch, kAttrSize, kAttrFontDesc,
    kAttrForeground, kAttrBackground, kAttrUnderline, kAttrStrikethrough, kAttrRise, kAttrShape, kAttrScale,
    kAttrFallback, kAttrLetterSpacing, kAttrUnderlineColour, kAttrStrikethroughColour, kAttrAbsoluteSize,
    kAttrGravity, kAttrGravityHint, kAttrFontFeatures, kAttrForegroundAlpha, kAttrBackgroundAlpha,
    kAttrAllowBreaks, kAttrShow, kAttrInsertHyphens, kAttrOverline, kAttrOverlineColour, kAttrLineHeight,
    kAttrAbsoluteLineHeight, kAttrTextTransform, kAttrWord, kAttrSentence, kAttrBaselineShift, kAttrFontScale,
};

// PangoFontMask.
enum : unsigned { kMaskFamily = 1, kMaskStyle = 2, kMaskVariant = 4, kMaskWeight = 8, kMaskStretch = 16, kMaskSize = 32 };

struct Pango {
    int (*parse_markup)(const char*, int, uint32_t, void**, char**, uint32_t*, GError**);
    void* (*attr_list_get_iterator)(void*);
    void (*attr_list_unref)(void*);
    void (*attr_iterator_range)(void*, int*, int*);
    int (*attr_iterator_next)(void*);
    void (*attr_iterator_get_font)(void*, void*, void**, GSList**);
    void (*attr_iterator_destroy)(void*);
    void (*attribute_destroy)(PangoAttribute*);
    const char* (*language_to_string)(void*);
    void* (*font_description_new)();
    void* (*font_description_copy)(const void*);
    void (*font_description_free)(void*);
    void (*font_description_set_size)(void*, int);
    unsigned (*font_description_get_set_fields)(const void*);
    const char* (*font_description_get_family)(const void*);
    int (*font_description_get_style)(const void*);
    int (*font_description_get_variant)(const void*);
    int (*font_description_get_weight)(const void*);
    int (*font_description_get_stretch)(const void*);
    int (*font_description_get_size)(const void*);
    void (*g_free)(void*);
    void (*g_slist_free)(GSList*);
    void (*g_error_free)(GError*);
};

Pango pango{};

bool load(std::string& error) {
    void* library = dlopen("libpango-1.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        error = "libpango-1.0 (Pango, which reads the markup) cannot be loaded";
        return false;
    }
    void* glib = dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (glib == nullptr) {
        error = "libglib-2.0 (GLib, under Pango) cannot be loaded";
        return false;
    }
    const auto get = [](void* from, auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(from, name));
        return function != nullptr;
    };
    if (get(library, pango.parse_markup, "pango_parse_markup") &&
        get(library, pango.attr_list_get_iterator, "pango_attr_list_get_iterator") &&
        get(library, pango.attr_list_unref, "pango_attr_list_unref") &&
        get(library, pango.attr_iterator_range, "pango_attr_iterator_range") &&
        get(library, pango.attr_iterator_next, "pango_attr_iterator_next") &&
        get(library, pango.attr_iterator_get_font, "pango_attr_iterator_get_font") &&
        get(library, pango.attr_iterator_destroy, "pango_attr_iterator_destroy") &&
        get(library, pango.attribute_destroy, "pango_attribute_destroy") &&
        get(library, pango.language_to_string, "pango_language_to_string") &&
        get(library, pango.font_description_new, "pango_font_description_new") &&
        get(library, pango.font_description_copy, "pango_font_description_copy") &&
        get(library, pango.font_description_free, "pango_font_description_free") &&
        get(library, pango.font_description_set_size, "pango_font_description_set_size") &&
        get(library, pango.font_description_get_set_fields, "pango_font_description_get_set_fields") &&
        get(library, pango.font_description_get_family, "pango_font_description_get_family") &&
        get(library, pango.font_description_get_style, "pango_font_description_get_style") &&
        get(library, pango.font_description_get_variant, "pango_font_description_get_variant") &&
        get(library, pango.font_description_get_weight, "pango_font_description_get_weight") &&
        get(library, pango.font_description_get_stretch, "pango_font_description_get_stretch") &&
        get(library, pango.font_description_get_size, "pango_font_description_get_size") &&
        get(glib, pango.g_free, "g_free") && get(glib, pango.g_slist_free, "g_slist_free") &&
        get(glib, pango.g_error_free, "g_error_free")) {
        return true;
    }
    error = "libpango-1.0 lacks a function zelk calls (Pango 1.44 or later reads the markup)";
    return false;
}

// Reads the number at message[at], at most nine digits; `end` past it.
long number_at(const std::string& message, std::size_t at, std::size_t& end) {
    long value = 0;
    end = at;
    while (end < message.size() && end - at < 9 && message[end] >= '0' && message[end] <= '9') {
        value = value * 10 + (message[end] - '0');
        ++end;
    }
    return value;
}

// Pango's message about a piece of the markup that begins `lines` lines
// and, on its line, `column` characters into the whole, told of the
// whole: "line L char C" moved on by them, C counted from 1 at the line's
// first character. Pango reads each piece inside an element of its own,
// "<markup>", which its first line's characters count, and which is taken
// off.
std::string where_in_the_whole(std::string message, long lines, long column) {
    static const char kLine[] = "line ";
    const std::size_t at = message.find(kLine);
    if (at == std::string::npos) return message;
    const std::size_t digits = at + sizeof kLine - 1;
    std::size_t end = digits;
    const long line = number_at(message, digits, end);
    if (end == digits) return message;
    std::string told = message.substr(0, digits) + std::to_string(line + lines);
    static const char kChar[] = " char ";
    if (message.compare(end, sizeof kChar - 1, kChar) == 0) {
        const std::size_t char_digits = end + sizeof kChar - 1;
        std::size_t char_end = char_digits;
        long character = number_at(message, char_digits, char_end);
        if (char_end != char_digits) {
            // GLib counts a line's characters from its line feed on the
            // lines after the first.
            constexpr long kWrapper = 8;  // "<markup>"
            character = line == 1 ? std::max(character - kWrapper, 1L) + column : std::max(character - 1, 1L);
            return told + kChar + std::to_string(character) + message.substr(char_end);
        }
    }
    return told + message.substr(end);
}

// GLib's word for an element left open at the end names the element Pango
// wraps the markup in, which the user never wrote: said of the element
// left open instead, at the line where the markup ends.
std::string without_the_wrapper(std::string message) {
    static const char kClosed[] = "Element \u201Cmarkup\u201D was closed, but the currently open element is ";
    const std::size_t at = message.find(kClosed);
    if (at == std::string::npos) return message;
    const std::size_t line = message.find("line ");
    const std::size_t colon = message.find(" char ", line);
    std::string where = line != std::string::npos && colon != std::string::npos && colon < at
                            ? "Error on " + message.substr(line, colon - line) + ": "
                            : std::string();
    return where + "Element " + message.substr(at + sizeof kClosed - 1) + " is still open at the end";
}

// Where `markup` may be read in pieces of about `piece` bytes: after a tag
// that leaves no element open, so that no attribute spans two pieces.
// Pango takes time quadratic in the spans of one piece (a span for each
// of a million characters took half a minute). The ends of the pieces,
// ascending, the markup's end last. Comments, processing instructions and
// CDATA are passed over whole, and quotes inside a tag; where a closing
// tag closes more than was opened, the rest is one piece, for Pango to
// say what is wrong with it.
std::vector<std::size_t> pieces_of(std::string_view markup, std::size_t piece) {
    std::vector<std::size_t> ends;
    std::size_t depth = 0;
    std::size_t start = 0;
    std::size_t i = 0;
    const auto skip_past = [&](std::size_t from, const char* close) {
        const std::size_t found = markup.find(close, from);
        return found == std::string_view::npos ? markup.size() : found + std::strlen(close);
    };
    while (i < markup.size()) {
        if (markup[i] != '<') {
            // To the next tag at once: most of a markup is its text.
            i = markup.find('<', i);
            if (i == std::string_view::npos) break;
        }
        if (markup.compare(i, 4, "<!--") == 0) {
            i = skip_past(i + 4, "-->");
            continue;
        }
        if (markup.compare(i, 9, "<![CDATA[") == 0) {
            i = skip_past(i + 9, "]]>");
            continue;
        }
        if (markup.compare(i, 2, "<?") == 0) {
            i = skip_past(i + 2, "?>");
            continue;
        }
        const bool closing = i + 1 < markup.size() && markup[i + 1] == '/';
        std::size_t k = i + 1;
        char quote = 0;
        for (; k < markup.size(); ++k) {
            const char c = markup[k];
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (k >= markup.size()) break;  // a tag cut off: Pango says so
        const bool empty = markup[k - 1] == '/';
        if (closing) {
            if (depth == 0) break;  // closes what was not opened
            --depth;
        } else if (!empty) {
            ++depth;
        }
        i = k + 1;
        if (depth == 0 && i - start >= piece && i < markup.size()) {
            ends.push_back(i);
            start = i;
        }
    }
    ends.push_back(markup.size());
    return ends;
}

// Points to em. A pixel is a point: the scene has no device, and Pango at
// 72 to the inch (pango-view --pixels) takes them so.
struct Units {
    int base;  // the em's size in Pango units (1/1024 point)
    double em(double pango_units) const { return pango_units / base; }
};

// The face and size of a stretch, from the font description Pango made for
// it over the base one.
void read_font(const void* desc, const Units& units, TextStyle& style) {
    const unsigned set = pango.font_description_get_set_fields(desc);
    if ((set & kMaskFamily) != 0 && pango.font_description_get_family(desc) != nullptr) {
        style.family = pango.font_description_get_family(desc);
    }
    style.sets_face = (set & (kMaskFamily | kMaskStyle | kMaskVariant | kMaskWeight | kMaskStretch)) != 0;
    style.style = pango.font_description_get_style(desc);
    style.variant = pango.font_description_get_variant(desc);
    style.weight = pango.font_description_get_weight(desc);
    style.stretch = pango.font_description_get_stretch(desc);
    const double size = pango.font_description_get_size(desc);
    style.size = units.em(size);
}

StyleColour colour_of(const PangoAttribute& a) {
    const PangoColor& c = reinterpret_cast<const PangoAttrColor&>(a).color;
    StyleColour colour;
    colour.set = true;
    colour.red = c.red;
    colour.green = c.green;
    colour.blue = c.blue;
    return colour;
}

// One of the attributes Pango leaves beside the font (the innermost of
// each kind) into `style`. Those zelk does not draw (a background, an
// overline, a gravity, a text transform) are passed over.
void read_attribute(const PangoAttribute& a, const Units& units, TextStyle& style) {
    const int integer = reinterpret_cast<const PangoAttrInt&>(a).value;
    switch (a.klass->type) {
        case kAttrFontFeatures: {
            const char* value = reinterpret_cast<const PangoAttrString&>(a).value;
            if (value == nullptr) break;
            if (!style.features.empty()) style.features += ',';
            style.features += value;
            break;
        }
        case kAttrForeground: style.foreground = colour_of(a); break;
        case kAttrForegroundAlpha: style.alpha = static_cast<uint16_t>(integer); break;
        case kAttrUnderline:
            // The forms drawn under the whole run, spaces and all, are
            // drawn as the others are.
            style.underline = integer == 5 ? TextStyle::kSingle
                            : integer == 6 ? TextStyle::kDouble
                            : integer == 7 ? TextStyle::kError
                            : integer >= 0 && integer <= 4 ? static_cast<TextStyle::Line>(integer)
                                                           : TextStyle::kNoLine;
            break;
        case kAttrUnderlineColour: style.underline_colour = colour_of(a); break;
        case kAttrStrikethrough: style.strikethrough = integer != 0; break;
        case kAttrStrikethroughColour: style.strikethrough_colour = colour_of(a); break;
        case kAttrRise: style.rise = units.em(integer); break;
        case kAttrBaselineShift:
            if (integer == TextStyle::kSuperscript || integer == TextStyle::kSubscript) {
                style.relative_shift = static_cast<TextStyle::FontScale>(integer);
                style.baseline_shift_em = units.em(5000);
            } else {
                style.baseline_shift_em = units.em(integer);
            }
            break;
        case kAttrFontScale:
            if (integer >= 0 && integer <= 3) style.font_scale = static_cast<TextStyle::FontScale>(integer);
            break;
        case kAttrLetterSpacing: style.letter_spacing = units.em(integer); break;
        case kAttrFallback: style.fallback = integer != 0; break;
        case kAttrInsertHyphens: style.insert_hyphens = integer != 0; break;
        case kAttrLineHeight: style.line_height = reinterpret_cast<const PangoAttrFloat&>(a).value; break;
        case kAttrAbsoluteLineHeight: style.absolute_line_height = units.em(integer); break;
        default: break;
    }
}

// A style's bytes, to find it among those met.
std::string key_of(const TextStyle& s) {
    std::string key = s.family;
    key += '\0';
    key += s.language;
    key += '\0';
    key += s.features;
    key += '\0';
    const auto add = [&key](const auto& value) {
        key.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    add(s.sets_face), add(s.style), add(s.weight), add(s.stretch), add(s.variant), add(s.size);
    add(s.fallback), add(s.insert_hyphens), add(s.alpha), add(s.underline), add(s.strikethrough);
    for (const StyleColour* c : {&s.foreground, &s.underline_colour, &s.strikethrough_colour}) {
        add(c->set), add(c->red), add(c->green), add(c->blue);
    }
    add(s.rise), add(s.relative_shift), add(s.baseline_shift_em), add(s.font_scale), add(s.letter_spacing);
    add(s.line_height), add(s.absolute_line_height);
    return key;
}

// The styles met so far, each once.
class StyleTable {
public:
    explicit StyleTable(MarkedText& marked) : marked_(marked) {}
    uint32_t index_of(const TextStyle& style) {
        // A text's stretches mostly take turns among a few styles: those
        // met last are asked first, before the table.
        for (std::size_t k = 0; k < recent_count_; ++k) {
            if (same_style(marked_.styles[recent_[k]], style)) return recent_[k];
        }
        const auto found = known_.emplace(key_of(style), static_cast<uint32_t>(marked_.styles.size()));
        if (found.second) marked_.styles.push_back(style);
        recent_[next_recent_] = found.first->second;
        next_recent_ = (next_recent_ + 1) % kRecent;
        recent_count_ = std::min(recent_count_ + 1, kRecent);
        return found.first->second;
    }

private:
    static constexpr std::size_t kRecent = 8;
    MarkedText& marked_;
    std::unordered_map<std::string, uint32_t> known_;
    uint32_t recent_[kRecent] = {};
    std::size_t recent_count_ = 0;
    std::size_t next_recent_ = 0;
};

// The sizes zelk draws, in em of the base font: its positions and
// outlines at a thousand times the em still stand within a face's scale
// (text/faces/harfbuzz_font.h), and at a thousandth of it still have one.
constexpr double kSmallestSize = 1.0 / 1000;
constexpr double kLargestSize = 1000;

// A size that cannot be drawn: the markup is refused, saying why.
struct SizeRefused {
    std::string why;
};

// The stretches of one piece's text (`length` bytes, from `offset` of the
// whole) in the styles Pango's iterator resolves over the base font.
void resolve_styles(void* list, std::size_t offset, std::size_t length, const Units& units, StyleTable& table,
                    MarkedText& marked) {
    void* base = pango.font_description_new();
    pango.font_description_set_size(base, units.base);
    void* iterator = pango.attr_list_get_iterator(list);
    struct Held {
        void* base;
        void* iterator;
        ~Held() {
            pango.attr_iterator_destroy(iterator);
            pango.font_description_free(base);
        }
    } held{base, iterator};
    do {
        int start = 0;
        int end = 0;
        pango.attr_iterator_range(iterator, &start, &end);
        if (start < 0 || static_cast<std::size_t>(start) >= length || end <= start) continue;
        void* desc = pango.font_description_copy(base);
        void* language = nullptr;
        GSList* extras = nullptr;
        pango.attr_iterator_get_font(iterator, desc, &language, &extras);
        TextStyle style;
        read_font(desc, units, style);
        pango.font_description_free(desc);
        if (language != nullptr) style.language = pango.language_to_string(language);
        for (GSList* item = extras; item != nullptr; item = item->next) {
            auto* attribute = static_cast<PangoAttribute*>(item->data);
            read_attribute(*attribute, units, style);
            pango.attribute_destroy(attribute);
        }
        pango.g_slist_free(extras);
        if (!(style.size >= kSmallestSize && style.size <= kLargestSize)) {
            char why[160];
            std::snprintf(why, sizeof why,
                          "a size of %.6g points is past what zelk draws: from 1/1000 to 1000 times the em's %.6g",
                          style.size * units.base / 1024, units.base / 1024.0);
            throw SizeRefused{why};
        }
        const uint32_t index = table.index_of(style);
        if (marked.ranges.empty() || marked.ranges.back().style != index) {
            marked.ranges.push_back({static_cast<uint32_t>(offset + static_cast<std::size_t>(start)), index});
        }
    } while (pango.attr_iterator_next(iterator) != 0);
}

// Pango's reading of one piece of markup, its text and styles added to
// `marked`'s, after what is there.
bool parse_piece(std::string_view markup, const Units& units, StyleTable& table, MarkedText& marked,
                 std::string& error) {
    void* list = nullptr;
    char* text = nullptr;
    GError* failure = nullptr;
    if (pango.parse_markup(markup.data(), static_cast<int>(markup.size()), 0, &list, &text, nullptr, &failure) == 0) {
        error = failure != nullptr && failure->message != nullptr ? failure->message : "Pango could not read it";
        if (failure != nullptr) pango.g_error_free(failure);
        return false;
    }
    struct Held {
        void* list;
        char* text;
        ~Held() {
            if (list != nullptr) pango.attr_list_unref(list);
            pango.g_free(text);
        }
    } held{list, text};
    const std::size_t offset = marked.text.size();
    const std::size_t length = text != nullptr ? std::strlen(text) : 0;
    if (offset + length > UINT32_MAX) {
        error = "the markup's text is longer than 4 GB";
        return false;
    }
    try {
        marked.text.append(text != nullptr ? text : "", length);
        if (list != nullptr && length > 0) resolve_styles(list, offset, length, units, table, marked);
    } catch (const std::bad_alloc&) {
        error = "Out of memory";
        return false;
    } catch (const SizeRefused& refused) {
        error = refused.why;
        return false;
    }
    return true;
}

// The markup is read in pieces of about this many bytes; a long one by up
// to four readers, each given four pieces at least.
constexpr std::size_t kPiece = 64 * 1024;
constexpr std::size_t kMostReaders = 8;
constexpr std::size_t kPiecesPerReader = 2;

// What Pango and GLib take to read markup, at most, for each byte of it
// and for each tag: GLib ends the process where its memory runs out, so
// the memory is asked for first. Measured: some 110 bytes a tag, zelk's
// own attributes among them; asked for with room to spare.
constexpr std::size_t kBytesPerMarkupByte = 16;
constexpr std::size_t kBytesPerTag = 512;

}  // namespace

bool load_markup_parser(std::string& error) {
    static std::string why;
    static const bool loaded = load(why);
    error = why;
    return loaded;
}

bool parse_markup(std::string_view markup, double em_points, MarkedText& marked, std::string& error,
                  long lines_before) {
    marked.text.clear();
    marked.ranges.clear();
    marked.styles.clear();
    ++marked.serial;
    if (markup.size() > static_cast<std::size_t>(INT32_MAX) - 1) {
        error = "the markup is longer than Pango reads (2 GB)";
        return false;
    }
    const auto tags = static_cast<std::size_t>(std::count(markup.begin(), markup.end(), '<'));
    if (!markup.empty() && !memory_to_spare(markup.size() * kBytesPerMarkupByte + tags * kBytesPerTag)) {
        error = "Out of memory";
        return false;
    }
    std::vector<std::size_t> ends;
    try {
        ends = pieces_of(markup, kPiece);
    } catch (const std::bad_alloc&) {
        error = "Out of memory";
        return false;
    }
    if (!(em_points >= 1.0 / 1024 && em_points <= 1e6)) {
        error = "the em's size in points is past what Pango takes";
        return false;
    }
    const Units units{static_cast<int>(std::lround(em_points * 1024))};
    StyleTable table(marked);
    try {
        table.index_of(TextStyle{});  // the text outside every tag
    } catch (const std::bad_alloc&) {
        error = "Out of memory";
        return false;
    }
    // Where a piece Pango refuses begins: the lines before it, and the
    // characters of its first line before it, told in its message.
    const auto refused_at = [&](std::size_t start, const std::string& why) {
        long lines = 0;
        long column = 0;
        for (const char c : markup.substr(0, start)) {
            if (c == '\n') {
                ++lines;
                column = 0;
            } else if (!is_continuation_byte(c)) {
                ++column;
            }
        }
        error = without_the_wrapper(where_in_the_whole(why, lines_before + lines, column));
        return false;
    };
    // A long markup's pieces are read in groups on threads of their own,
    // each group into a text of its own, then joined in order: Pango reads
    // a piece in time linear in it, and a group's pieces one after
    // another.
    const std::size_t groups = std::min<std::size_t>(kMostReaders, ends.size() / kPiecesPerReader);
    if (groups <= 1) {
        std::size_t start = 0;
        for (const std::size_t end : ends) {
            if (!parse_piece(markup.substr(start, end - start), units, table, marked, error)) {
                return refused_at(start, error);
            }
            start = end;
        }
        return true;
    }
    struct Group {
        std::size_t first;  // of its pieces, in `ends`
        std::size_t last;
        MarkedText marked;
        bool read = true;
        std::string error;
        std::size_t refused = 0;  // where its refused piece begins
    };
    std::vector<Group> read;
    try {
        read.resize(groups);
    } catch (const std::bad_alloc&) {
        error = "Out of memory";
        return false;
    }
    const auto read_group = [&](Group& group) {
        try {
            StyleTable own(group.marked);
            own.index_of(TextStyle{});
            for (std::size_t k = group.first; k < group.last; ++k) {
                const std::size_t start = k == 0 ? 0 : ends[k - 1];
                if (!parse_piece(markup.substr(start, ends[k] - start), units, own, group.marked, group.error)) {
                    group.read = false;
                    group.refused = start;
                    return;
                }
            }
        } catch (const std::bad_alloc&) {
            group.read = false;
            group.error = "Out of memory";
        }
    };
    std::vector<std::thread> readers;
    for (std::size_t g = 0; g < groups; ++g) {
        read[g].first = ends.size() * g / groups;
        read[g].last = ends.size() * (g + 1) / groups;
    }
    for (std::size_t g = 1; g < groups; ++g) {
        try {
            readers.emplace_back(read_group, std::ref(read[g]));
        } catch (const std::exception&) {
            read_group(read[g]);  // no thread to be had: read here
        }
    }
    read_group(read[0]);
    for (std::thread& reader : readers) reader.join();
    for (Group& group : read) {
        if (!group.read) {
            if (group.error == "Out of memory") {
                error = group.error;
                return false;
            }
            return refused_at(group.refused, group.error);
        }
    }
    // Joined: each group's stretches after the text before it, their
    // styles kept once in the whole's table.
    try {
        std::vector<uint32_t> index_in_whole;
        for (Group& group : read) {
            const std::size_t offset = marked.text.size();
            marked.text += group.marked.text;
            // Each of the group's styles looked up in the whole's table
            // once, where a stretch first has it, not at each stretch.
            index_in_whole.assign(group.marked.styles.size(), UINT32_MAX);
            for (const StyledRange& range : group.marked.ranges) {
                uint32_t& index = index_in_whole[range.style];
                if (index == UINT32_MAX) index = table.index_of(group.marked.styles[range.style]);
                if (marked.ranges.empty() || marked.ranges.back().style != index) {
                    marked.ranges.push_back({static_cast<uint32_t>(offset + range.start), index});
                }
            }
            group.marked = MarkedText{};
        }
    } catch (const std::bad_alloc&) {
        error = "Out of memory";
        return false;
    }
    if (marked.text.size() > UINT32_MAX) {
        error = "the markup's text is longer than 4 GB";
        return false;
    }
    return true;
}
