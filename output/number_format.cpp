/*
 * Backs the inline number formatters with their table of digit pairs and the printf path they fall
 * back on.
 */
#include "output/number_format.h"

#include <cstdio>

namespace number_format_detail {

const char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* through_printf(char* out, float value) {
    char text[kMaxFixed6Length + 1];
    const int n = std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    // The terminator is left behind, so `out` needs room for n bytes only.
    std::memcpy(out, text, static_cast<std::size_t>(n));
    return out + n;
}

}  // namespace number_format_detail
