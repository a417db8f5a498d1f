#include "text/markup/span_font.h"

#include <cstdio>

namespace {

// A family's name as fontconfig's names read it: '\', '-', ':' and ','
// escaped; a list's commas stay, the spaces around its names dropped.
std::string escaped_families(const std::string& families) {
    std::string out;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = families.find(',', start);
        if (end == std::string::npos) end = families.size();
        std::size_t first = start;
        std::size_t last = end;
        while (first < last && families[first] == ' ') ++first;
        while (last > first && families[last - 1] == ' ') --last;
        if (last > first) {
            if (!out.empty()) out += ',';
            for (std::size_t i = first; i < last; ++i) {
                const char c = families[i];
                if (c == '\\' || c == '-' || c == ':' || c == ',') out += '\\';
                out += c;
            }
        }
        if (end == families.size()) break;
        start = end + 1;
    }
    return out;
}

// fontconfig's weight for a CSS one (100 to 1000), as
// FcWeightFromOpenTypeDouble maps it: linear between its named weights.
double fontconfig_weight(double css_weight) {
    static const struct {
        double css;
        double fc;
    } kWeights[] = {{100, 0},   {200, 40},  {300, 50},  {350, 55},  {380, 75},  {400, 80},
                    {500, 100}, {600, 180}, {700, 200}, {800, 205}, {900, 210}, {1000, 215}};
    if (css_weight <= kWeights[0].css) return kWeights[0].fc;
    for (std::size_t i = 1; i < sizeof kWeights / sizeof kWeights[0]; ++i) {
        if (css_weight <= kWeights[i].css) {
            const double t = (css_weight - kWeights[i - 1].css) / (kWeights[i].css - kWeights[i - 1].css);
            return kWeights[i - 1].fc + t * (kWeights[i].fc - kWeights[i - 1].fc);
        }
    }
    return kWeights[sizeof kWeights / sizeof kWeights[0] - 1].fc;
}

}  // namespace

std::string fontconfig_pattern(const TextStyle& style, const std::string& base_family) {
    // Pango's slants and widths, fontconfig's numbers for them.
    static const int kSlants[] = {0, 110, 100};  // normal, oblique, italic
    static const int kWidths[] = {50, 63, 75, 87, 100, 113, 125, 150, 200};
    const int slant = style.style >= 0 && style.style <= 2 ? kSlants[style.style] : 0;
    const int width = style.stretch >= 0 && style.stretch <= 8 ? kWidths[style.stretch] : 100;
    char properties[96];
    std::snprintf(properties, sizeof properties, ":weight=%g:slant=%d:width=%d", fontconfig_weight(style.weight),
                  slant, width);
    return escaped_families(style.family.empty() ? base_family : style.family) + properties;
}
