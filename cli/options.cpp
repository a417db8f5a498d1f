#include "cli/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <utility>

namespace {

// A collection index: decimal digits only, no sign, no spaces.
bool parse_index(const char* text, unsigned long& value) {
    if (*text == '\0') return false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
    }
    errno = 0;
    value = std::strtoul(text, nullptr, 10);
    return errno == 0;
}

// An ISO 15924 script code: four letters, such as "Arab" or "Latn".
bool is_script_tag(const std::string& tag) {
    if (tag.size() != 4) return false;
    for (char c : tag) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

// A well-formed BCP 47 tag, as far as its shape goes: subtags of one to
// eight letters or digits joined by '-', the first two to eight letters
// ("sr", "tr", "ur-PK", "zh-Hant-TW", "sr-Latn"), or "x" or "i" (private
// use and grandfathered tags); a subtag of one character (a singleton:
// "x", an extension) is followed by another.
bool is_language_tag(const std::string& tag) {
    std::size_t start = 0;
    for (int subtag = 0;; ++subtag) {
        const std::size_t end = std::min(tag.find('-', start), tag.size());
        const std::size_t length = end - start;
        if (length < 1 || length > 8) return false;
        for (std::size_t i = start; i < end; ++i) {
            const char c = tag[i];
            const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            if (!letter && (subtag == 0 || c < '0' || c > '9')) return false;
        }
        if (subtag == 0 && length == 1 && tag[start] != 'x' && tag[start] != 'X' && tag[start] != 'i' &&
            tag[start] != 'I') {
            return false;
        }
        if (end == tag.size()) return length > 1;
        start = end + 1;
    }
}

// A positive finite number, read whole ("0.5", "40", "1e1", "0x1p-3"). A
// value past double's range is refused, as is one so small that it reads
// as 0; one that reads as a subnormal is positive, however it is spelled
// ("4.9e-324" and "0x1p-1074" are one number; strtod says ERANGE for the
// first alone).
bool parse_positive(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(value) && value > 0;
}

// A keyword of an option and the value it names.
template <typename Value>
struct Named {
    const char* name;
    Value value;
};

// The value `word` names among `names`; false, `value` untouched, where it
// names none.
template <typename Value, std::size_t N>
bool read_name(const char* word, const Named<Value> (&names)[N], Value& value) {
    for (const Named<Value>& named : names) {
        if (std::strcmp(word, named.name) == 0) {
            value = named.value;
            return true;
        }
    }
    return false;
}

// One option: its name, whether it takes a value, and how it is set. The
// setter answers what is wrong with the value, or nothing.
struct OptionRule {
    const char* name;
    bool takes_value;
    std::string (*set)(Options& options, const char* value);
};

const OptionRule kOptionRules[] = {
    {"--help", false, [](Options& o, const char*) { o.help = true; return std::string(); }},
    {"--version", false, [](Options& o, const char*) { o.version = true; return std::string(); }},
    {"--text", false, [](Options& o, const char*) { o.text = true; return std::string(); }},
    {"--features", true,
     [](Options& o, const char* value) {
         o.has_features = true;
         o.features = value;
         return std::string();
     }},
    {"--variations", true,
     [](Options& o, const char* value) {
         o.has_variations = true;
         o.variations = value;
         return std::string();
     }},
    {"--font-name", true,
     [](Options& o, const char* value) {
         o.has_font_name = true;
         o.font_name = value;
         if (!o.font_name.empty()) return std::string();
         return std::string("--font-name needs a font's name, such as \"DejaVu Serif:bold\"");
     }},
    {"--width", true,
     [](Options& o, const char* value) {
         o.has_width = true;
         // Up to a million em: a box wider than zelk's positions in font
         // units hold would place its lines at arbitrary places.
         if (parse_positive(value, o.paragraph.width) && o.paragraph.width <= 1e6) return std::string();
         return "--width needs a positive number of em, at most 1000000, not '" + std::string(value) + "'";
     }},
    {"--wrap", true,
     [](Options& o, const char* value) {
         using Wrap = ParagraphSettings::Wrap;
         static const Named<Wrap> kModes[] = {
             {"word", Wrap::kWord}, {"char", Wrap::kCharacter}, {"word-char", Wrap::kWordThenCharacter}};
         if (read_name(value, kModes, o.paragraph.wrap)) return std::string();
         return "--wrap is word, char or word-char, not '" + std::string(value) + "'";
     }},
    {"--align", true,
     [](Options& o, const char* value) {
         o.has_align = true;
         using Align = ParagraphSettings::Align;
         static const Named<Align> kAligns[] = {
             {"left", Align::kLeft}, {"center", Align::kCenter}, {"right", Align::kRight}};
         if (read_name(value, kAligns, o.paragraph.align)) return std::string();
         return "--align is left, center or right, not '" + std::string(value) + "'";
     }},
    {"--justify", false, [](Options& o, const char*) { o.paragraph.justify = true; return std::string(); }},
    {"--keep-overlaps", false, [](Options& o, const char*) { o.keep_overlaps = true; return std::string(); }},
    {"--markup", false, [](Options& o, const char*) { o.markup = true; return std::string(); }},
    {"--font-size", true,
     [](Options& o, const char* value) {
         o.has_font_size = true;
         // Pango's sizes are whole 1/1024 points up to a few million.
         if (parse_positive(value, o.font_size) && o.font_size >= 0.01 && o.font_size <= 100000) return std::string();
         return "--font-size needs a size in points from 0.01 to 100000, not '" + std::string(value) + "'";
     }},
    {"--line-spacing", true,
     [](Options& o, const char* value) {
         o.has_line_spacing = true;
         // Up to a thousand times the font's spacing, for the same reason.
         if (parse_positive(value, o.paragraph.line_spacing) && o.paragraph.line_spacing <= 1000) return std::string();
         return "--line-spacing needs a positive factor, at most 1000, not '" + std::string(value) + "'";
     }},
    {"--fallback", false, [](Options& o, const char*) { o.fallback = 1; return std::string(); }},
    {"--no-fallback", false, [](Options& o, const char*) { o.fallback = 0; return std::string(); }},
    {"--index", true,
     [](Options& o, const char* value) {
         o.has_index = true;
         if (parse_index(value, o.index)) return std::string();
         return "--index needs a font number (0, 1, 2, ...), not '" + std::string(value) + "'";
     }},
    {"--text-file", true,
     [](Options& o, const char* value) {
         o.has_text_file = true;
         o.text_file = value;
         return std::string();
     }},
    {"--direction", true,
     [](Options& o, const char* value) {
         o.direction = value;
         if (o.direction == "ltr" || o.direction == "rtl" || o.direction == "ttb" || o.direction == "btt") {
             return std::string();
         }
         return "--direction is ltr, rtl, ttb or btt, not '" + o.direction + "'";
     }},
    {"--script", true,
     [](Options& o, const char* value) {
         o.script = value;
         if (is_script_tag(o.script)) return std::string();
         return "--script needs an ISO 15924 script code of four letters (Latn, Arab, Cyrl, Hani...), not '" +
                o.script + "'";
     }},
    {"--language", true,
     [](Options& o, const char* value) {
         o.language = value;
         if (is_language_tag(o.language)) return std::string();
         return "--language needs a BCP 47 language tag (en, sr, tr, ur-PK...), not '" + o.language + "'";
     }},
};

// Reads the option at argv[i] ("--name=value", or "--name value" for an
// option that takes one, moving i past the value). False, with the error
// set, when it is not an option or its value is missing or wrong.
bool read_option(int argc, char** argv, int& i, Options& options) {
    const char* arg = argv[i];
    std::string name = arg;
    const char* value = nullptr;
    const std::size_t equals = name.find('=');
    if (equals != std::string::npos) {
        value = arg + equals + 1;
        name.resize(equals);
    }
    const OptionRule* rule = nullptr;
    for (const OptionRule& candidate : kOptionRules) {
        if (name == candidate.name) rule = &candidate;
    }
    const bool takes_value = rule != nullptr && rule->takes_value;
    if (!takes_value && value != nullptr) {
        options.error = "option '" + name + "' takes no value";
        return false;
    }
    if (takes_value && value == nullptr) {
        if (i + 1 >= argc) {
            options.error = "option '" + name + "' needs a value";
            return false;
        }
        value = argv[++i];
    }
    if (rule == nullptr) {
        options.error = "unknown option '" + name + "' (see zelk --help)";
        return false;
    }
    options.error = rule->set(options, value);
    return options.error.empty();
}

// The options that only text mode reads, given without --text: what is
// wrong, or nothing. --help and --version take any company.
std::string text_options_without_text(const Options& options) {
    if (options.text || options.help || options.version) return {};
    for (const auto& [name, given] : {std::pair<const char*, bool>{"--font-name", options.has_font_name},
                                      {"--features", options.has_features},
                                      {"--variations", options.has_variations},
                                      {"--direction", !options.direction.empty()},
                                      {"--script", !options.script.empty()},
                                      {"--language", !options.language.empty()},
                                      {"--fallback", options.fallback == 1},
                                      {"--width", options.has_width},
                                      {"--wrap", options.paragraph.wrap != ParagraphSettings::Wrap::kWord},
                                      {"--align", options.has_align},
                                      {"--justify", options.paragraph.justify},
                                      {"--line-spacing", options.has_line_spacing},
                                      {"--keep-overlaps", options.keep_overlaps},
                                      {"--markup", options.markup},
                                      {"--font-size", options.has_font_size},
                                      {"--no-fallback", options.fallback == 0}}) {
        if (given) return std::string(name) + " needs --text";
    }
    return {};
}

}  // namespace

Options parse_options(int argc, char** argv) {
    Options options;
    int i = 1;
    for (; i < argc; ++i) {
        if (std::strncmp(argv[i], "--", 2) != 0) break;
        if (std::strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        }
        if (!read_option(argc, argv, i, options)) return options;
    }
    options.error = text_options_without_text(options);
    if (!options.error.empty()) return options;
    if (options.has_font_size && !options.markup) {
        options.error = "--font-size needs --markup: it is the size the markup's points are taken against";
        return options;
    }
    // Paragraphs are set in a box across the page: vertical lines are not
    // wrapped (Pango sets no vertical paragraphs either).
    const bool vertical = options.direction == "ttb" || options.direction == "btt";
    for (const auto& [name, given] : {std::pair<const char*, bool>{"--width", options.has_width},
                                      {"--align", options.has_align},
                                      {"--justify", options.paragraph.justify}}) {
        if (vertical && given) {
            options.error = std::string(name) + " sets horizontal paragraphs: not with --direction " + options.direction;
            return options;
        }
    }
    for (const auto& [name, given] : {std::pair<const char*, bool>{"--wrap", options.paragraph.wrap != ParagraphSettings::Wrap::kWord},
                                      {"--align", options.has_align},
                                      {"--justify", options.paragraph.justify}}) {
        if (given && !options.has_width) {
            options.error = std::string(name) + " needs --width, the width of the paragraphs' box";
            return options;
        }
    }
    // With --font-name every argument after the options follows the font.
    options.font_argument = !options.has_font_name && i < argc ? i : 0;
    options.string_argument = options.has_font_name ? i : i + 1;
    return options;
}
