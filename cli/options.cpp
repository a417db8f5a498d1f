#include "cli/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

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
        const bool takes_value = is_features || is_variations || is_index;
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
    }
    options.font_argument = i < argc ? i : 0;
    return options;
}
