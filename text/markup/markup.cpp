#include "text/markup/markup.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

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
struct PangoAttrSize {
    PangoAttribute attr;
    int size;
};
struct PangoAttrFontDesc {
    PangoAttribute attr;
    void* desc;  // PangoFontDescription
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
    GSList* (*attr_list_get_attributes)(void*);
    void (*attr_list_unref)(void*);
    void (*attribute_destroy)(PangoAttribute*);
    const char* (*language_to_string)(void*);
    unsigned (*font_description_get_set_fields)(const void*);
    const char* (*font_description_get_family)(const void*);
    int (*font_description_get_style)(const void*);
    int (*font_description_get_variant)(const void*);
    int (*font_description_get_weight)(const void*);
    int (*font_description_get_stretch)(const void*);
    int (*font_description_get_size)(const void*);
    int (*font_description_get_size_is_absolute)(const void*);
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
        get(library, pango.attr_list_get_attributes, "pango_attr_list_get_attributes") &&
        get(library, pango.attr_list_unref, "pango_attr_list_unref") &&
        get(library, pango.attribute_destroy, "pango_attribute_destroy") &&
        get(library, pango.language_to_string, "pango_language_to_string") &&
        get(library, pango.font_description_get_set_fields, "pango_font_description_get_set_fields") &&
        get(library, pango.font_description_get_family, "pango_font_description_get_family") &&
        get(library, pango.font_description_get_style, "pango_font_description_get_style") &&
        get(library, pango.font_description_get_variant, "pango_font_description_get_variant") &&
        get(library, pango.font_description_get_weight, "pango_font_description_get_weight") &&
        get(library, pango.font_description_get_stretch, "pango_font_description_get_stretch") &&
        get(library, pango.font_description_get_size, "pango_font_description_get_size") &&
        get(library, pango.font_description_get_size_is_absolute, "pango_font_description_get_size_is_absolute") &&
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
            ++i;
            continue;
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

MarkupAttribute from(const PangoAttribute& a, MarkupAttribute::Kind kind) {
    MarkupAttribute out{};
    out.kind = kind;
    out.start = a.start_index;
    out.end = a.end_index;
    return out;
}

// The attributes a font description sets, one each.
void add_font_description(const PangoAttribute& a, const void* desc, std::vector<MarkupAttribute>& out) {
    using Kind = MarkupAttribute::Kind;
    const unsigned set = pango.font_description_get_set_fields(desc);
    if ((set & kMaskFamily) != 0 && pango.font_description_get_family(desc) != nullptr) {
        MarkupAttribute family = from(a, Kind::kFamily);
        family.text = pango.font_description_get_family(desc);
        out.push_back(std::move(family));
    }
    const auto add = [&](unsigned mask, Kind kind, int value) {
        if ((set & mask) == 0) return;
        MarkupAttribute attribute = from(a, kind);
        attribute.integer = value;
        out.push_back(std::move(attribute));
    };
    add(kMaskStyle, Kind::kStyle, pango.font_description_get_style(desc));
    add(kMaskVariant, Kind::kVariant, pango.font_description_get_variant(desc));
    add(kMaskWeight, Kind::kWeight, pango.font_description_get_weight(desc));
    add(kMaskStretch, Kind::kStretch, pango.font_description_get_stretch(desc));
    add(kMaskSize, pango.font_description_get_size_is_absolute(desc) != 0 ? Kind::kAbsoluteSize : Kind::kSize,
        pango.font_description_get_size(desc));
}

// Pango's attribute as zelk's; false for one zelk does not know (a shape
// attribute, which markup cannot write).
bool convert(const PangoAttribute& a, std::vector<MarkupAttribute>& out) {
    using Kind = MarkupAttribute::Kind;
    const auto integer = [&](Kind kind) {
        MarkupAttribute attribute = from(a, kind);
        attribute.integer = reinterpret_cast<const PangoAttrInt&>(a).value;
        out.push_back(std::move(attribute));
    };
    const auto colour = [&](Kind kind) {
        MarkupAttribute attribute = from(a, kind);
        const PangoColor& c = reinterpret_cast<const PangoAttrColor&>(a).color;
        attribute.red = c.red;
        attribute.green = c.green;
        attribute.blue = c.blue;
        out.push_back(std::move(attribute));
    };
    const auto text = [&](Kind kind, const char* value) {
        MarkupAttribute attribute = from(a, kind);
        if (value != nullptr) attribute.text = value;
        out.push_back(std::move(attribute));
    };
    const auto number = [&](Kind kind) {
        MarkupAttribute attribute = from(a, kind);
        attribute.number = reinterpret_cast<const PangoAttrFloat&>(a).value;
        out.push_back(std::move(attribute));
    };
    switch (a.klass->type) {
        case kAttrLanguage: {
            void* language = reinterpret_cast<const PangoAttrString&>(a).value;  // a PangoLanguage
            text(Kind::kLanguage, language != nullptr ? pango.language_to_string(language) : nullptr);
            return true;
        }
        case kAttrFamily: text(Kind::kFamily, reinterpret_cast<const PangoAttrString&>(a).value); return true;
        case kAttrFontFeatures: text(Kind::kFontFeatures, reinterpret_cast<const PangoAttrString&>(a).value); return true;
        case kAttrStyle: integer(Kind::kStyle); return true;
        case kAttrWeight: integer(Kind::kWeight); return true;
        case kAttrVariant: integer(Kind::kVariant); return true;
        case kAttrStretch: integer(Kind::kStretch); return true;
        case kAttrSize: {
            MarkupAttribute attribute = from(a, Kind::kSize);
            attribute.integer = reinterpret_cast<const PangoAttrSize&>(a).size;
            out.push_back(std::move(attribute));
            return true;
        }
        case kAttrAbsoluteSize: {
            MarkupAttribute attribute = from(a, Kind::kAbsoluteSize);
            attribute.integer = reinterpret_cast<const PangoAttrSize&>(a).size;
            out.push_back(std::move(attribute));
            return true;
        }
        case kAttrFontDesc:
            add_font_description(a, reinterpret_cast<const PangoAttrFontDesc&>(a).desc, out);
            return true;
        case kAttrScale: number(Kind::kScale); return true;
        case kAttrLineHeight: number(Kind::kLineHeight); return true;
        case kAttrForeground: colour(Kind::kForeground); return true;
        case kAttrBackground: colour(Kind::kBackground); return true;
        case kAttrUnderlineColour: colour(Kind::kUnderlineColour); return true;
        case kAttrStrikethroughColour: colour(Kind::kStrikethroughColour); return true;
        case kAttrOverlineColour: colour(Kind::kOverlineColour); return true;
        case kAttrForegroundAlpha: integer(Kind::kForegroundAlpha); return true;
        case kAttrBackgroundAlpha: integer(Kind::kBackgroundAlpha); return true;
        case kAttrUnderline: integer(Kind::kUnderline); return true;
        case kAttrStrikethrough: integer(Kind::kStrikethrough); return true;
        case kAttrOverline: integer(Kind::kOverline); return true;
        case kAttrRise: integer(Kind::kRise); return true;
        case kAttrBaselineShift: integer(Kind::kBaselineShift); return true;
        case kAttrFontScale: integer(Kind::kFontScale); return true;
        case kAttrLetterSpacing: integer(Kind::kLetterSpacing); return true;
        case kAttrFallback: integer(Kind::kFallback); return true;
        case kAttrInsertHyphens: integer(Kind::kInsertHyphens); return true;
        case kAttrAllowBreaks: integer(Kind::kAllowBreaks); return true;
        case kAttrShow: integer(Kind::kShow); return true;
        case kAttrAbsoluteLineHeight: integer(Kind::kAbsoluteLineHeight); return true;
        case kAttrTextTransform: integer(Kind::kTextTransform); return true;
        case kAttrGravity: integer(Kind::kGravity); return true;
        case kAttrGravityHint: integer(Kind::kGravityHint); return true;
        case kAttrWord: {
            MarkupAttribute attribute = from(a, Kind::kSegment);
            out.push_back(std::move(attribute));
            return true;
        }
        case kAttrSentence: {
            MarkupAttribute attribute = from(a, Kind::kSegment);
            attribute.integer = 1;
            out.push_back(std::move(attribute));
            return true;
        }
        default:
            return false;
    }
}

// Pango's reading of one piece of markup, its text and attributes added to
// `marked`'s, after what is there.
bool parse_piece(std::string_view markup, MarkedText& marked, std::string& error) {
    void* list = nullptr;
    char* text = nullptr;
    GError* failure = nullptr;
    if (pango.parse_markup(markup.data(), static_cast<int>(markup.size()), 0, &list, &text, nullptr, &failure) == 0) {
        error = failure != nullptr && failure->message != nullptr ? failure->message : "Pango could not read it";
        if (failure != nullptr) pango.g_error_free(failure);
        return false;
    }
    const std::size_t offset = marked.text.size();
    const std::size_t first = marked.attributes.size();
    bool converted = true;
    try {
        if (text != nullptr) marked.text += text;
    } catch (const std::bad_alloc&) {
        error = "Out of memory";
        converted = false;
    }
    GSList* attributes = list != nullptr ? pango.attr_list_get_attributes(list) : nullptr;
    for (GSList* item = attributes; item != nullptr; item = item->next) {
        auto* attribute = static_cast<PangoAttribute*>(item->data);
        try {
            if (converted && !convert(*attribute, marked.attributes)) {
                error = "the markup has an attribute zelk does not know";
                converted = false;
            }
        } catch (const std::bad_alloc&) {
            error = "Out of memory";
            converted = false;
        }
        pango.attribute_destroy(attribute);
    }
    pango.g_slist_free(attributes);
    if (list != nullptr) pango.attr_list_unref(list);
    pango.g_free(text);
    if (!converted) return false;
    // Bytes of the whole text: Pango's own ends may stand past the piece's
    // (an attribute open to its end).
    const std::size_t size = marked.text.size();
    if (size > UINT32_MAX) {
        error = "the markup's text is longer than 4 GB";
        return false;
    }
    for (std::size_t k = first; k < marked.attributes.size(); ++k) {
        MarkupAttribute& a = marked.attributes[k];
        const std::size_t end = std::min<std::size_t>(offset + a.end, size);
        a.start = static_cast<uint32_t>(std::min<std::size_t>(offset + a.start, end));
        a.end = static_cast<uint32_t>(end);
    }
    return true;
}

// The markup is read in pieces of about this many bytes.
constexpr std::size_t kPiece = 64 * 1024;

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

bool parse_markup(std::string_view markup, MarkedText& marked, std::string& error) {
    marked.text.clear();
    marked.attributes.clear();
    if (markup.size() > static_cast<std::size_t>(INT32_MAX) - 1) {
        error = "the markup is longer than Pango reads (2 GB)";
        return false;
    }
    std::size_t tags = 0;
    for (const char c : markup) tags += c == '<' ? 1 : 0;
    if (!memory_to_spare(markup.size() * kBytesPerMarkupByte + tags * kBytesPerTag)) {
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
    std::size_t start = 0;
    long lines = 0;   // before the piece
    long column = 0;  // characters of the piece's first line before it
    for (const std::size_t end : ends) {
        const std::string_view piece = markup.substr(start, end - start);
        if (!parse_piece(piece, marked, error)) {
            error = where_in_the_whole(error, lines, column);
            return false;
        }
        for (const char c : piece) {
            if (c == '\n') {
                ++lines;
                column = 0;
            } else if (!is_continuation_byte(c)) {
                ++column;
            }
        }
        start = end;
    }
    return true;
}
