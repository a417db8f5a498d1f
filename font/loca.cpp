// The glyph location table, read whole on every cache miss.
//
// Tolerance: a loca table that ends early keeps the entries the file held;
// `glyph_offsets_read` counts them, and a glyph whose own offset or the next
// one is missing has no outline. Short offsets are stored halved, so they
// come out as 0 to 131070 and never negative.
#include <new>

#include "font/failure.h"
#include "font/font.h"
#include "font/font_io.h"

void read_loca_table(FontEntry* font) {
    seek_to(font->file, font->loca_offset);

    delete[] font->glyph_offsets;
    font->glyph_offsets = nullptr;
    font->glyph_offsets_read = 0;

    const uint32_t count = static_cast<uint32_t>(font->numGlyphs) + 1;
    uint32_t* offsets = new (std::nothrow) uint32_t[count];
    if (offsets == nullptr) fail_out_of_memory();
    font->glyph_offsets = offsets;

    // One read for the whole table, straight into the array's own storage,
    // then decoded in place. Short entries are widened from the back, so no
    // entry is overwritten before it has been decoded.
    const bool long_format = font->indexToLocFormat != 0;
    const std::size_t entry_size = long_format ? 4 : 2;
    uint8_t* raw = reinterpret_cast<uint8_t*>(offsets);
    const std::size_t bytes = read_available(font->file, raw, count * entry_size);
    const uint32_t read = static_cast<uint32_t>(bytes / entry_size);

    if (long_format) {
        for (uint32_t i = 0; i < read; ++i) offsets[i] = be32(raw + 4 * i);
    } else {
        for (uint32_t i = read; i-- > 0;) offsets[i] = static_cast<uint32_t>(be16(raw + 2 * i)) * 2;
    }
    font->glyph_offsets_read = read;
}

uint32_t glyph_offset(const FontEntry* font, uint32_t index) {
    return font->glyph_offsets[index];
}
