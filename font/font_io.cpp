/*
 * Reads numbers at a stdio stream's current position, each call moving it on for the next; wider
 * values are gathered in a local buffer before conversion.
 */
#include "font/font_io.h"

bool read_bytes(std::FILE* file, uint8_t* dst, std::size_t n) {
    return read_available(file, dst, n) == n;
}

std::size_t read_available(std::FILE* file, uint8_t* dst, std::size_t n) {
    // A zero-byte request succeeds through read_bytes even at end of file.
    if (n == 0) return 0;
    return std::fread(dst, 1, n, file);
}

bool read_u8(std::FILE* file, uint8_t& value) {
    int c = std::getc(file);
    if (c == EOF) return false;
    value = static_cast<uint8_t>(c);
    return true;
}

bool read_u16(std::FILE* file, uint16_t& value) {
    uint8_t bytes[2];
    // If the second byte is missing, the first stays consumed.
    if (!read_u8(file, bytes[0]) || !read_u8(file, bytes[1])) return false;
    value = be16(bytes);
    return true;
}

bool read_i16(std::FILE* file, int16_t& value) {
    uint16_t raw;
    if (!read_u16(file, raw)) return false;
    // Reinterprets two's complement: 0xFFFE becomes -2.
    value = static_cast<int16_t>(raw);
    return true;
}

bool read_u32(std::FILE* file, uint32_t& value) {
    uint8_t bytes[4];
    if (!read_bytes(file, bytes, 4)) return false;
    value = be32(bytes);
    return true;
}

bool seek_to(std::FILE* file, uint32_t position) {
    // Success also clears the stream's end-of-file state, so reading can resume after a short
    // read.
    return std::fseek(file, static_cast<long>(position), SEEK_SET) == 0;
}

bool skip_forward(std::FILE* file, uint32_t count) {
    return std::fseek(file, static_cast<long>(count), SEEK_CUR) == 0;
}
