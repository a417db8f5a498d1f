// Builds TrueType files for tests from the tables a test names, field by
// field, so that a test reads like the font it describes.
#ifndef ZELK_TESTS_FONT_BUILDER_H
#define ZELK_TESTS_FONT_BUILDER_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Big-endian byte writer.
class ByteWriter {
public:
    ByteWriter& u8(unsigned v);
    ByteWriter& u16(unsigned v);
    ByteWriter& i16(int v) { return u16(static_cast<uint16_t>(v)); }
    ByteWriter& u32(uint32_t v);
    ByteWriter& tag(const char* four_chars);
    ByteWriter& bytes(const Bytes& more);
    ByteWriter& zeros(std::size_t n);
    const Bytes& data() const { return data_; }
    std::size_t size() const { return data_.size(); }

private:
    Bytes data_;
};

// One table directory entry and the table's bytes.
struct Table {
    std::string tag;
    Bytes data;
};

// Offset table, directory (entries in the order given) and the tables laid
// out behind it. numTables may be overridden to describe a directory that
// promises more or fewer entries than it holds.
class FontBuilder {
public:
    FontBuilder& table(const std::string& tag, Bytes data);
    FontBuilder& num_tables(unsigned n);
    Bytes build() const;

private:
    std::vector<Table> tables_;
    int num_tables_override_ = -1;
};

Bytes head_table(unsigned unitsPerEm, int indexToLocFormat = 0);
Bytes maxp_table(unsigned numGlyphs);

// loca from glyph offsets (already even for the short format).
Bytes loca_table(const std::vector<uint32_t>& offsets, bool long_format);

// cmap with the given (platformID, encodingID, subtable) records.
struct CmapRecord {
    unsigned platformID;
    unsigned encodingID;
    Bytes subtable;
};
Bytes cmap_table(const std::vector<CmapRecord>& records);
Bytes cmap_format0(const std::vector<std::pair<unsigned, unsigned>>& code_to_glyph);
struct Segment {
    unsigned startCount;
    unsigned endCount;
    unsigned idDelta;
    unsigned idRangeOffset;
};
Bytes cmap_format4(const std::vector<Segment>& segments, const std::vector<unsigned>& glyphIdArray = {});
Bytes cmap_format6(unsigned firstCode, const std::vector<unsigned>& glyphIdArray);

// A point of a simple glyph in font units.
struct Point {
    int x;
    int y;
    bool on_curve = true;
};
using ContourPoints = std::vector<Point>;

// A simple glyph encoded with plain flags (no repeats, 2-byte deltas) and
// its bounding box computed from the points.
Bytes simple_glyph(const std::vector<ContourPoints>& contours);

// A glyph from raw fields, for malformed and hand-encoded cases.
struct RawGlyph {
    RawGlyph() = default;
    explicit RawGlyph(int contours) : numberOfContours(contours) {}
    int numberOfContours = 0;
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::vector<unsigned> endPtsOfContours;
    Bytes instructions;
    Bytes flags;        // as stored, repeat counts included
    Bytes coordinates;  // x bytes then y bytes
};
Bytes raw_glyph(const RawGlyph& glyph);

// One contour of `points` points (at most 65535), all at the origin and on
// the curve, from some 500 bytes of repeated flags.
Bytes points_at_origin_glyph(unsigned points);

// One component of a composite glyph. Its arguments are written as words;
// `transform` holds 0, 1, 2 or 4 F2Dot14 values (a scale, an x and y scale,
// a 2x2 matrix) and sets the matching flag.
struct ComponentRecord {
    unsigned glyphIndex;
    int argument1 = 0;
    int argument2 = 0;
    bool xy_values = true;  // ARGS_ARE_XY_VALUES; clear: point numbers
    std::vector<int> transform = {};
    unsigned extra_flags = 0;
};
// A composite glyph; MORE_COMPONENTS is set on all but the last.
Bytes composite_glyph(const std::vector<ComponentRecord>& components);

// glyf data and loca offsets from glyphs in index order; pads each glyph to
// an even length so the short loca format can describe it.
struct GlyfAndLoca {
    Bytes glyf;
    std::vector<uint32_t> offsets;
};
GlyfAndLoca glyf_and_loca(const std::vector<Bytes>& glyphs);

// A complete font whose first cmap record maps codes through format 0.
struct SimpleFont {
    unsigned unitsPerEm = 2048;
    bool long_loca = false;
    std::vector<Bytes> glyphs;  // glyph 0 first
    std::vector<std::pair<unsigned, unsigned>> code_to_glyph;
    Bytes build() const;
};

// Every byte of the file at `path`; none when it cannot be read.
Bytes read_bytes(const std::string& path);

// A file in the temporary directory, removed when the object goes.
class TempFile {
public:
    explicit TempFile(const Bytes& contents);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }
    const char* c_str() const { return path_.c_str(); }

private:
    std::string path_;
};

#endif
