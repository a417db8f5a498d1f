// The glyph location table, read whole on every cache miss.
//
// Tolerance: a loca table that ends early keeps the entries the file held;
// `glyph_offsets_read` counts them, and a glyph whose own offset or the next
// one is missing has no outline. Short offsets are stored halved, so they
// come out as 0 to 131070 and never negative.
//
// The table is kept as the file stores it and an entry is decoded when it is
// asked for: a miss needs two entries of up to 65536, and decoding them all
// would cost more than the rest of the miss together.
#include <new>

#include "font/failure.h"
#include "font/font.h"
#include "font/font_io.h"

namespace {

std::size_t entry_size(const FontEntry* font) {
    return font->indexToLocFormat != 0 ? 4 : 2;
}

}  // namespace

void read_loca_table(FontEntry* font) {
    seek_to(font->file, font->loca_offset);

    delete[] font->glyph_offsets;
    font->glyph_offsets = nullptr;
    font->glyph_offsets_read = 0;

    const std::size_t size = entry_size(font);
    const std::size_t bytes = (static_cast<std::size_t>(font->numGlyphs) + 1) * size;
    font->glyph_offsets = new (std::nothrow) uint8_t[bytes];
    if (font->glyph_offsets == nullptr) fail_out_of_memory();

    // One read for the whole table.
    const std::size_t read = read_available(font->file, font->glyph_offsets, bytes);
    font->glyph_offsets_read = static_cast<uint32_t>(read / size);
}

uint32_t glyph_offset(const FontEntry* font, uint32_t index) {
    if (font->indexToLocFormat != 0) return be32(font->glyph_offsets + 4 * std::size_t{index});
    return static_cast<uint32_t>(be16(font->glyph_offsets + 2 * std::size_t{index})) * 2;
}
