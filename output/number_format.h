// Number formatting for the scene text, equal byte for byte to C's printf.
#ifndef ZELK_OUTPUT_NUMBER_FORMAT_H
#define ZELK_OUTPUT_NUMBER_FORMAT_H

#include <cstdint>

// Longest text format_fixed6 writes: sign, 39 integer digits of FLT_MAX, the
// point and six decimals.
constexpr int kMaxFixed6Length = 1 + 39 + 1 + 6;

// Writes printf("%f", double(value)) at out (no terminator) and returns the
// end. Exact: the decimal is rounded from the float's binary value, ties to
// even, as glibc does.
char* format_fixed6(char* out, float value);

// Writes printf("%u", value) at out and returns the end.
char* format_unsigned(char* out, uint32_t value);

#endif
