#include "cli/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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
// use and grandfathered tags).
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
        if (end == tag.size()) return true;
        start = end + 1;
    }
}

}  // namespace

Options parse_options(int argc, char** argv) {
    Options options;
    int i = 1;
    for (; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strncmp(arg, "--", 2) != 0) break;
        if (std::strcmp(arg, "--") == 0) {
            ++i;
            break;
        }
        // "--name=value" or "--name value" for the options that take one.
        std::string name = arg;
        const char* value = nullptr;
        const std::size_t equals = name.find('=');
        if (equals != std::string::npos) {
            value = arg + equals + 1;
            name.resize(equals);
        }
        const bool is_features = name == "--features";
        const bool is_variations = name == "--variations";
        const bool is_index = name == "--index";
        const bool is_text_file = name == "--text-file";
        const bool is_direction = name == "--direction";
        const bool is_script = name == "--script";
        const bool is_language = name == "--language";
        const bool takes_value =
            is_features || is_variations || is_index || is_text_file || is_direction || is_script || is_language;
        if (!takes_value && value != nullptr) {
            options.error = "option '" + name + "' takes no value";
            return options;
        }
        if (takes_value && value == nullptr) {
            if (i + 1 >= argc) {
                options.error = "option '" + name + "' needs a value";
                return options;
            }
            value = argv[++i];
        }
        if (name == "--help") {
            options.help = true;
        } else if (name == "--version") {
            options.version = true;
        } else if (name == "--text") {
            options.text = true;
        } else if (is_features && value != nullptr) {
            options.has_features = true;
            options.features = value;
        } else if (is_variations && value != nullptr) {
            options.has_variations = true;
            options.variations = value;
        } else if (is_index && value != nullptr) {
            options.has_index = true;
            if (!parse_index(value, options.index)) {
                options.error = "--index needs a font number (0, 1, 2, ...), not '" + std::string(value) + "'";
                return options;
            }
        } else if (is_text_file && value != nullptr) {
            options.has_text_file = true;
            options.text_file = value;
        } else if (is_direction && value != nullptr) {
            options.direction = value;
            if (options.direction != "ltr" && options.direction != "rtl" && options.direction != "ttb" &&
                options.direction != "btt") {
                options.error = "--direction is ltr, rtl, ttb or btt, not '" + options.direction + "'";
                return options;
            }
        } else if (is_script && value != nullptr) {
            options.script = value;
            if (!is_script_tag(options.script)) {
                options.error = "--script needs an ISO 15924 script code of four letters (Latn, Arab, Cyrl, Hani...), "
                                "not '" + options.script + "'";
                return options;
            }
        } else if (is_language && value != nullptr) {
            options.language = value;
            if (!is_language_tag(options.language)) {
                options.error = "--language needs a BCP 47 language tag (en, sr, tr, ur-PK...), not '" +
                                options.language + "'";
                return options;
            }
        } else {
            options.error = "unknown option '" + name + "' (see zelk --help)";
            return options;
        }
    }
    if (!options.text && !options.help && !options.version) {
        if (options.has_features) {
            options.error = "--features needs --text";
            return options;
        }
        if (options.has_variations) {
            options.error = "--variations needs --text";
            return options;
        }
        for (const auto& [name, given] : {std::pair<const char*, bool>{"--direction", !options.direction.empty()},
                                          {"--script", !options.script.empty()},
                                          {"--language", !options.language.empty()}}) {
            if (given) {
                options.error = std::string(name) + " needs --text";
                return options;
            }
        }
    }
    options.font_argument = i < argc ? i : 0;
    return options;
}
