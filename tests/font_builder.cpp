/*
 * Builds TrueType fonts in memory for tests. ByteWriter appends big-endian values, the table and
 * glyph functions use it to return finished byte blocks, and FontBuilder puts a table directory in
 * front of them. SimpleFont::build runs the whole chain from a list of glyphs, and TempFile puts
 * the bytes where a program can open them. Counts, offsets and flags are mostly written as given,
 * so a test can also build a font that contradicts itself.
 */
#include "font_builder.h"

#include <fstream>
#include <iterator>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

// Keeps the low 8 bits; anything above is dropped.
ByteWriter& ByteWriter::u8(unsigned v) {
    data_.push_back(static_cast<uint8_t>(v));
    return *this;
}

// High byte first: 0x1234 becomes 12 34. Bits above the sixteenth are dropped.
ByteWriter& ByteWriter::u16(unsigned v) {
    return u8((v >> 8) & 0xFF).u8(v & 0xFF);
}

ByteWriter& ByteWriter::u32(uint32_t v) {
    return u16(v >> 16).u16(v & 0xFFFF);
}

// Reads exactly four characters, so a shorter string must not get here; FontBuilder::table checks
// the length first.
ByteWriter& ByteWriter::tag(const char* four_chars) {
    for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(four_chars[i]));
    return *this;
}

ByteWriter& ByteWriter::bytes(const Bytes& more) {
    data_.insert(data_.end(), more.begin(), more.end());
    return *this;
}

ByteWriter& ByteWriter::zeros(std::size_t n) {
    data_.insert(data_.end(), n, 0);
    return *this;
}

// Tables keep the order of these calls, in the directory and in the data; a tag given twice yields
// two entries.
FontBuilder& FontBuilder::table(const std::string& tag, Bytes data) {
    if (tag.size() != 4) throw std::invalid_argument("a tag has four characters");
    tables_.push_back({tag, std::move(data)});
    return *this;
}

// Changes only the count in the header; build() still writes an entry and data for each table
// actually added.
FontBuilder& FontBuilder::num_tables(unsigned n) {
    num_tables_override_ = static_cast<int>(n);
    return *this;
}

Bytes FontBuilder::build() const {
    ByteWriter out;
    const unsigned count = num_tables_override_ >= 0 ? static_cast<unsigned>(num_tables_override_)
                                                     : static_cast<unsigned>(tables_.size());
    out.u32(0x00010000).u16(count).u16(0).u16(0).u16(0);
    // Data begins behind the 12-byte header and 16 bytes per entry, at 44 for two tables. The real
    // number of tables counts here, even when the header states another.
    uint32_t offset = static_cast<uint32_t>(12 + 16 * tables_.size());
    for (const Table& t : tables_) {
        out.tag(t.tag.c_str()).u32(0).u32(offset).u32(static_cast<uint32_t>(t.data.size()));
        // Must advance by the same padding as the data loop below: a 6-byte table takes 8 bytes,
        // while its entry records the length 6.
        offset += static_cast<uint32_t>((t.data.size() + 3) & ~std::size_t{3});
    }
    for (const Table& t : tables_) {
        out.bytes(t.data).zeros((4 - t.data.size() % 4) % 4);
    }
    return out.data();
}

Bytes head_table(unsigned unitsPerEm, int indexToLocFormat) {
    ByteWriter head;
    // The order and widths make up the table's fixed 54 bytes; changing one field shifts all that
    // follow it.
    head.u32(0x00010000)   // version
        .u32(0)            // fontRevision
        .u32(0)            // checkSumAdjustment
        .u32(0x5F0F3CF5)   // magicNumber
        .u16(0)            // flags
        .u16(unitsPerEm)   // offset 18
        .zeros(16)         // created, modified
        .zeros(8)          // xMin, yMin, xMax, yMax
        .u16(0)            // macStyle
        .u16(0)            // lowestRecPPEM
        .i16(2)            // fontDirectionHint
        .i16(indexToLocFormat)  // offset 50
        .i16(0);           // glyphDataFormat
    return head.data();
}

// Version 0.5, which consists of the version and the glyph count alone.
Bytes maxp_table(unsigned numGlyphs) {
    return ByteWriter().u32(0x00005000).u16(numGlyphs).data();
}

Bytes loca_table(const std::vector<uint32_t>& offsets, bool long_format) {
    ByteWriter loca;
    for (uint32_t offset : offsets) {
        if (long_format) {
            loca.u32(offset);
        } else {
            // The short format stores half the offset, 14 as 7, so offsets must be even and at
            // most 131070.
            loca.u16(offset / 2);
        }
    }
    return loca.data();
}

Bytes cmap_table(const std::vector<CmapRecord>& records) {
    ByteWriter cmap;
    cmap.u16(0).u16(static_cast<unsigned>(records.size()));
    // Subtables follow the 4-byte header and 8 bytes per record, so a single one starts at 12.
    // Each record gets its own copy, even of equal subtables.
    uint32_t offset = static_cast<uint32_t>(4 + 8 * records.size());
    for (const CmapRecord& r : records) {
        cmap.u16(r.platformID).u16(r.encodingID).u32(offset);
        offset += static_cast<uint32_t>(r.subtable.size());
    }
    for (const CmapRecord& r : records) cmap.bytes(r.subtable);
    return cmap.data();
}

Bytes cmap_format0(const std::vector<std::pair<unsigned, unsigned>>& code_to_glyph) {
    Bytes glyphIdArray(256, 0);
    // A code above 255 throws from at(), and the glyph is cut to 8 bits. Codes not listed stay at
    // glyph 0; of a code listed twice the last entry wins.
    for (auto [code, glyph] : code_to_glyph) glyphIdArray.at(code) = static_cast<uint8_t>(glyph);
    return ByteWriter().u16(0).u16(262).u16(0).bytes(glyphIdArray).data();
}

Bytes cmap_format4(const std::vector<Segment>& segments, const std::vector<unsigned>& glyphIdArray) {
    const unsigned segCount = static_cast<unsigned>(segments.size());
    ByteWriter f;
    // The length is 14 bytes of header, 2 of padding, 8 per segment and 2 per glyph id: 24 for one
    // segment without ids.
    f.u16(4).u16(16 + 8 * segCount + 2 * static_cast<unsigned>(glyphIdArray.size())).u16(0);
    f.u16(2 * segCount).u16(0).u16(0).u16(0);  // segCountX2, searchRange, entrySelector, rangeShift
    for (const Segment& s : segments) f.u16(s.endCount);
    f.u16(0);  // reservedPad
    for (const Segment& s : segments) f.u16(s.startCount);
    for (const Segment& s : segments) f.u16(s.idDelta);
    // Written as given. A reader counts this offset in bytes from the entry's own place, so with
    // two segments the first reaches glyphIdArray[0] with 4.
    for (const Segment& s : segments) f.u16(s.idRangeOffset);
    for (unsigned g : glyphIdArray) f.u16(g);
    return f.data();
}

// The glyph at index i belongs to code firstCode + i; three glyphs make a length of 16.
Bytes cmap_format6(unsigned firstCode, const std::vector<unsigned>& glyphIdArray) {
    ByteWriter f;
    f.u16(6).u16(10 + 2 * static_cast<unsigned>(glyphIdArray.size())).u16(0);
    f.u16(firstCode).u16(static_cast<unsigned>(glyphIdArray.size()));
    for (unsigned g : glyphIdArray) f.u16(g);
    return f.data();
}

Bytes simple_glyph(const std::vector<ContourPoints>& contours) {
    RawGlyph g;
    g.numberOfContours = static_cast<int>(contours.size());
    bool first = true;
    unsigned end = 0;
    ByteWriter xs, ys;
    int x = 0, y = 0;
    for (const ContourPoints& contour : contours) {
        for (const Point& p : contour) {
            // The box starts at the first point, since starting from zero would always take in the
            // origin.
            if (first) {
                g.xMin = g.xMax = p.x;
                g.yMin = g.yMax = p.y;
                first = false;
            }
            g.xMin = std::min(g.xMin, p.x);
            g.xMax = std::max(g.xMax, p.x);
            g.yMin = std::min(g.yMin, p.y);
            g.yMax = std::max(g.yMax, p.y);
            // No short or repeat bits are set, so each coordinate has to follow as a full 16-bit
            // difference.
            g.flags.push_back(p.on_curve ? 0x01 : 0x00);
            // Differences run on across contours: x values 100 then 150 are written as 100 and 50.
            xs.i16(p.x - x);
            ys.i16(p.y - y);
            x = p.x;
            y = p.y;
            ++end;
        }
        // The format wants the index of the last point itself: contours of 3 and 4 points give 2
        // and 6.
        g.endPtsOfContours.push_back(end - 1);
    }
    g.coordinates = xs.data();
    g.coordinates.insert(g.coordinates.end(), ys.data().begin(), ys.data().end());
    return raw_glyph(g);
}

Bytes points_at_origin_glyph(unsigned points) {
    RawGlyph g(1);
    g.endPtsOfContours = {points - 1};
    const uint8_t same_place = 0x01 | 0x08 | 0x10 | 0x20;  // on the curve, repeated, x and y unchanged
    for (unsigned left = points; left > 0;) {
        // A flag and its repeat count cover up to 256 points, so 300 points take two pairs, with
        // counts 255 and 43. No coordinates follow, as each point stays where the last one was.
        const unsigned run = left < 256 ? left : 256;
        g.flags.insert(g.flags.end(), {same_place, static_cast<uint8_t>(run - 1)});
        left -= run;
    }
    return raw_glyph(g);
}

// Writes the parts in file order without comparing them, so numberOfContours may differ from the
// number of end points.
Bytes raw_glyph(const RawGlyph& glyph) {
    ByteWriter g;
    g.i16(glyph.numberOfContours).i16(glyph.xMin).i16(glyph.yMin).i16(glyph.xMax).i16(glyph.yMax);
    for (unsigned e : glyph.endPtsOfContours) g.u16(e);
    g.u16(static_cast<unsigned>(glyph.instructions.size())).bytes(glyph.instructions);
    g.bytes(glyph.flags).bytes(glyph.coordinates);
    return g.data();
}

Bytes composite_glyph(const std::vector<ComponentRecord>& components) {
    ByteWriter g;
    g.i16(-1).i16(0).i16(0).i16(0).i16(0);  // numberOfContours, then a box nothing reads
    for (std::size_t i = 0; i < components.size(); ++i) {
        const ComponentRecord& c = components[i];
        // The word flag is always set because both arguments are written with 16 bits below.
        unsigned flags = 0x0001 | c.extra_flags;  // ARG_1_AND_2_ARE_WORDS
        if (c.xy_values) flags |= 0x0002;
        if (i + 1 < components.size()) flags |= 0x0020;  // MORE_COMPONENTS
        // One value is a common scale, two are x and y scales, four a matrix, in 2.14 fixed point
        // where 16384 is 1. Another size sets no flag, though its values are still written.
        if (c.transform.size() == 1) flags |= 0x0008;
        if (c.transform.size() == 2) flags |= 0x0040;
        if (c.transform.size() == 4) flags |= 0x0080;
        g.u16(flags).u16(c.glyphIndex).i16(c.argument1).i16(c.argument2);
        for (int v : c.transform) g.i16(v);
    }
    return g.data();
}

// Gives one offset more than there are glyphs, so each length is the difference of two neighbours.
// Sizes 13, 0 and 10 give 0, 14, 14, 24: the odd glyph is padded for the short loca format, and
// the empty one has equal offsets.
GlyfAndLoca glyf_and_loca(const std::vector<Bytes>& glyphs) {
    GlyfAndLoca out;
    for (const Bytes& g : glyphs) {
        out.offsets.push_back(static_cast<uint32_t>(out.glyf.size()));
        out.glyf.insert(out.glyf.end(), g.begin(), g.end());
        if (out.glyf.size() % 2) out.glyf.push_back(0);
    }
    out.offsets.push_back(static_cast<uint32_t>(out.glyf.size()));
    return out;
}

// long_loca goes to both head and loca, which must agree or a reader would misread the offsets.
Bytes SimpleFont::build() const {
    GlyfAndLoca gl = glyf_and_loca(glyphs);
    return FontBuilder()
        .table("head", head_table(unitsPerEm, long_loca ? 1 : 0))
        .table("maxp", maxp_table(static_cast<unsigned>(glyphs.size())))
        .table("cmap", cmap_table({{1, 0, cmap_format0(code_to_glyph)}}))
        .table("loca", loca_table(gl.offsets, long_loca))
        .table("glyf", gl.glyf)
        .build();
}

TempFile::TempFile(const Bytes& contents) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir ? dir : "/tmp") + "/zelk-test-XXXXXX";
    // mkstemp overwrites the X's in place, so it needs a writable buffer with its own terminating
    // zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    std::size_t written = 0;
    while (written < contents.size()) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        ssize_t n = write(fd, contents.data() + written, contents.size() - written);
        if (n <= 0) {
            close(fd);
            throw std::runtime_error("write failed");
        }
        written += static_cast<std::size_t>(n);
    }
    close(fd);
    path_ = name.data();
}

// The file goes with the object, so the path is of use only while that lives.
TempFile::~TempFile() {
    std::remove(path_.c_str());
}

// A file that cannot be opened gives empty bytes, the same as an empty file.
Bytes read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
