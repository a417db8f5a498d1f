#include "text/shaping/line_shaper.h"

#include "text/input/utf8.h"

LineShaper::LineShaper(const HarfBuzzFont& harfbuzz, const RunProperties& given)
    : harfbuzz_(harfbuzz), given_(given), vertical_(HB_DIRECTION_IS_VERTICAL(given.direction)) {}

void LineShaper::cut(std::string_view line) {
    // Most lines are plain ASCII, which both steps pass quickly: asked once.
    const bool plain_ascii = is_ascii(line);
    if (vertical_) {
        // The direction of the whole line, as the command line sets it.
        runs_.assign(1, {0, line.size(), given_.direction, HB_SCRIPT_INVALID});
    } else {
        // A paragraph direction given, or taken from the line.
        splitter_.split(line, runs_, given_.direction, plain_ascii);
    }
    cut_long_mark_sequences(line, runs_, plain_ascii);
}
