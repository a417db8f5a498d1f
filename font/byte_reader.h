// The one place where font bytes become numbers.
//
// A ByteReader walks a range of bytes the font file really held. Every read
// answers whether its bytes were there; on a short read it returns false and
// leaves its output untouched, so a value that was not read is never used.
// Lengths are compared with what is left, never by forming an end that could
// wrap.
#ifndef ZELK_FONT_BYTE_READER_H
#define ZELK_FONT_BYTE_READER_H

#include <cstddef>
#include <cstdint>

// Every multi-byte value in a TrueType file is big-endian.
inline uint16_t be16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline uint32_t be32(const uint8_t* p) {
    return (static_cast<uint32_t>(be16(p)) << 16) | be16(p + 2);
}

// Bytes of the font file: `size` of them at `data`.
struct ByteRange {
    const uint8_t* data = nullptr;
    std::size_t size = 0;
};

class ByteReader {
public:
    explicit ByteReader(ByteRange range) : data_(range.data), size_(range.size) {}

    std::size_t position() const { return position_; }
    std::size_t remaining() const { return size_ - position_; }

    bool skip(std::size_t n) {
        if (n > remaining()) return false;
        position_ += n;
        return true;
    }
    // Points `out` at the next n bytes and moves past them.
    bool bytes(std::size_t n, const uint8_t*& out) {
        if (n > remaining()) return false;
        out = data_ + position_;
        position_ += n;
        return true;
    }
    bool u8(uint8_t& value) {
        if (remaining() < 1) return false;
        value = data_[position_++];
        return true;
    }
    bool u16(uint16_t& value) {
        if (remaining() < 2) return false;
        value = be16(data_ + position_);
        position_ += 2;
        return true;
    }
    bool i16(int16_t& value) {
        uint16_t raw;
        if (!u16(raw)) return false;
        value = static_cast<int16_t>(raw);
        return true;
    }
    bool u32(uint32_t& value) {
        if (remaining() < 4) return false;
        value = be32(data_ + position_);
        position_ += 4;
        return true;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

#endif
