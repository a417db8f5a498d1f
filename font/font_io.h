// The one place where font bytes become numbers.
//
// Every multi-byte value in a TrueType file is big-endian. Each reader here
// answers whether the bytes were really there; on a short read it returns
// false and leaves its output untouched, so a value that was not read can
// never be used.
#ifndef ZELK_FONT_FONT_IO_H
#define ZELK_FONT_FONT_IO_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

inline uint16_t be16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline uint32_t be32(const uint8_t* p) {
    return (static_cast<uint32_t>(be16(p)) << 16) | be16(p + 2);
}

// Reads exactly n bytes, or reports failure.
bool read_bytes(std::FILE* file, uint8_t* dst, std::size_t n);

// Reads up to n bytes and returns how many the file held.
std::size_t read_available(std::FILE* file, uint8_t* dst, std::size_t n);

bool read_u8(std::FILE* file, uint8_t& value);
bool read_u16(std::FILE* file, uint16_t& value);
bool read_i16(std::FILE* file, int16_t& value);
bool read_u32(std::FILE* file, uint32_t& value);

// Positions are 32-bit, as in the font format. Seeking past the end of the
// file succeeds; the next read then comes up short.
bool seek_to(std::FILE* file, uint32_t position);
bool skip_forward(std::FILE* file, uint32_t count);

#endif
