#include "font/messages.h"

#include <utility>

#include "output/number_format.h"

namespace {

std::string pending;

}  // namespace

void note_unsupported_cmap_format(uint16_t format) {
    pending += "Unsupported index mapping format: ";
    char digits[16];
    pending.append(digits, format_unsigned(digits, format));
    pending += '\n';
}

void note_composite_glyph() {
    pending += "Can't handle multiple component glyphs\n";
}

std::string take_reader_messages() {
    std::string taken;
    taken.swap(pending);
    return taken;
}
