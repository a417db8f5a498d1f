// The TrueType font reader: the records it builds and the operations that
// build them.
//
// A run works on plain records linked into singly linked lists: `font_list`
// owns every `FontEntry`, each font owns its file's bytes and its glyph
// cache, each `GlyphEntry` owns its contours. Everything lives until
// `release_fonts`.
//
// Failures that stop the default mode's run (an unopenable file, a directory
// cut short, an allocation that fails) print their message and end the
// program inside the reader (base/failure.h); text mode opens its faces
// through font/face.h, which answers them as statuses, and memory running
// out there throws std::bad_alloc. Everything else a hostile file can do yields "no
// glyph" or glyph index 0: no byte that was not read is ever used. The
// non-fatal messages (an unsupported cmap format, a composite glyph) are
// noted in the font's entry for the layout to place (font/messages.h).
//
// The reader knows nothing of the scene text, the command line or the
// writer: it sits below them and uses only the bottom module (base/).
#ifndef ZELK_FONT_FONT_H
#define ZELK_FONT_FONT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FontData;
struct GlyphEntry;

// unitsPerEm of a font whose head table has not been read.
constexpr uint16_t kUnitsPerEmUnread = 16384;

// One entry of a face's table directory.
struct TableRecord {
    uint32_t tag;
    uint32_t offset;  // from the start of the file
    uint32_t length;
};

// One font file, keyed by the path it was requested under.
struct FontEntry {
    char* path;                  // owned copy of the requested path
    FontData* data;              // the file and the bytes read from it, owned
    uint16_t numGlyphs;          // maxp
    uint16_t unitsPerEm;         // head; 16384 until a head table is read
    int16_t indexToLocFormat;    // head; 0 = short offsets, other = long
    uint32_t loca_offset;        // table positions; 0 = absent
    uint32_t cmap_offset;
    uint32_t glyf_offset;
    GlyphEntry* glyphs;          // glyph cache, newest first, owned
    uint32_t glyph_points;       // the points of the glyphs in the cache
    FontEntry* next;
    std::string notes;           // non-fatal messages not yet taken (font/messages.h)
    // The face's whole table directory, for a face opened whole (text
    // mode, font/face.h); empty otherwise, and for a face whose directory
    // the file does not hold whole.
    std::vector<TableRecord> tables;
    // The sfntVersion of the face's offset table, read with the whole
    // directory: 'OTTO' for PostScript outlines, 0x00010000 or 'true' for
    // TrueType ones. 0 when the directory was not read whole.
    uint32_t sfntVersion = 0;
};

// The decoded form of one simple glyph, a temporary of
// `decode_glyph_outline`. Coordinates are in em units.
struct GlyphOutline {
    int16_t numberOfContours;
    int16_t xMin;
    int16_t yMin;
    int16_t xMax;
    int16_t yMax;
    uint16_t point_count;
    uint16_t* endPtsOfContours;
    uint8_t* flags;
    float* x;
    float* y;
};

// One contour of a GlyphEntry: its run of the glyph's point arrays.
struct Contour {
    uint8_t mark;
    uint16_t point_count;
    const uint8_t* flags; // the flag byte of each point, all eight bits
    const float* x;       // em units
    const float* y;
};

// A decoded glyph as the layout uses it, cached per font and character.
// The points are decoded once, into the GlyphOutline whose arrays the entry
// then takes over: they are never copied.
struct GlyphEntry {
    int16_t numberOfContours; // at least 1 in every entry built
    int16_t xMin;             // font units, from the glyph header
    int16_t yMin;
    int16_t xMax;
    int16_t yMax;
    uint16_t glyph_index;
    Contour* contours;        // numberOfContours records, owned
    uint16_t* contour_end;    // one past each contour's last point, owned
    uint8_t* flags;           // every point of the glyph, in order, owned
    float* x;                 // em units, owned
    float* y;
    FontEntry* font;   // not owned
    GlyphEntry* next;  // next entry of the font's cache, not owned
    uint8_t character; // the cache key
};

// Flag bits of a simple glyph's points (TrueType 'glyf' table).
constexpr uint8_t ON_CURVE_POINT = 0x01;
constexpr uint8_t X_SHORT_VECTOR = 0x02;
constexpr uint8_t Y_SHORT_VECTOR = 0x04;
constexpr uint8_t REPEAT_FLAG = 0x08;
constexpr uint8_t X_IS_SAME_OR_POSITIVE_X_SHORT_VECTOR = 0x10;
constexpr uint8_t Y_IS_SAME_OR_POSITIVE_Y_SHORT_VECTOR = 0x20;

// Registry (registry.cpp). An entry's file stays open from its creation
// to `release_fonts`; what is read from it is kept (font/font_data.h).
extern FontEntry* font_list;
FontEntry* find_or_open_font(const char* path);
// The same with the whole file mapped (font/font_data.h, map_font_data).
FontEntry* find_or_map_font(const char* path);
void release_fonts();
// An entry of its own for `path`, reading `data` (which it then owns),
// outside font_list: text mode's faces, each owned by its run and released
// with release_font. Memory running out throws std::bad_alloc.
FontEntry* make_font_entry(const char* path, FontData* data);
void release_font(FontEntry* font);

// Table directory and header tables (directory.cpp). load_font reads the
// directory at the start of the file; read_table_directory the one at
// `directory` (a face of a collection). At most the first 40 entries are
// examined. font/face.h opens a face in one call, either mode's way.
// read_table_directory answers false, with the entry it could not read in
// `cut_at`, for a directory cut short; load_font ends the run then.
FontEntry* load_font(const char* path);
bool read_table_directory(FontEntry* font, uint32_t directory, int& cut_at);
void read_head_table(FontEntry* font, const uint8_t directory_entry[16]);
void read_maxp_table(FontEntry* font, const uint8_t directory_entry[16]);
// The same values from the table at `offset` in the file.
void read_head_values(FontEntry* font, uint32_t offset);
void read_maxp_values(FontEntry* font, uint32_t offset);

// Glyph locations (loca.cpp): entry `index` of the loca table, false when
// the file does not hold it or it lies beyond entry numGlyphs.
bool glyph_offset(const FontEntry* font, uint32_t index, uint32_t& offset);

// Character to glyph mapping (cmap.cpp). The format readers take the file
// position just behind the 6-byte subtable header.
uint16_t map_char_to_glyph(FontEntry* font, uint8_t code);
// The glyph of `code` in a subtable of `format` (0, 4 or 6; any other maps
// nothing) whose data begins at `body`, behind its header.
uint16_t map_char_in_subtable(FontEntry* font, uint16_t format, uint32_t body, uint8_t code);
uint16_t map_char_format0(FontEntry* font, uint32_t position, uint8_t code);
uint16_t map_char_format4(FontEntry* font, uint32_t position, uint8_t code);
uint16_t map_char_format6(FontEntry* font, uint32_t position, uint8_t code);

// Outline decoding (glyph_outline.cpp) and contour assembly (contours.cpp).
// decode_glyph_outline answers null for "no glyph". build_glyph_entry takes
// over the outline's flags, x and y arrays (the outline's pointers to them
// are cleared), so that releasing the outline leaves the entry whole.
GlyphEntry* decode_glyph_outline(FontEntry* font, uint16_t glyph_index, uint8_t character);
GlyphEntry* build_glyph_entry(FontEntry* font, GlyphOutline* outline);
void release_glyph_entry(GlyphEntry* glyph);

// Glyph cache (glyph_cache.cpp): the glyph of one character, or null.
// The cache holds at most kGlyphCachePoints points: the glyphs decoded
// longest ago go first, the newest stays whatever its size.
constexpr uint32_t kGlyphCachePoints = uint32_t{1} << 18;
GlyphEntry* get_char_glyph(FontEntry* font, uint8_t code);

#endif
