// Drives the whole path from font bytes to scene text: the directory, the
// character mapping and decoding through the glyph cache, the writer, the
// release of every font.
//
// Input: byte 0 is the length L of the string (taken modulo 32), bytes 1..L
// the string, byte L+1 picks the char offset, the rest is the font file.
// Directories that end early make zelk exit by design; those inputs are
// passed over here and covered by the tests.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/layout.h"
#include "font/byte_reader.h"
#include "font/font.h"
#include "output/standard_output.h"

namespace {

bool directory_is_whole(const uint8_t* font, std::size_t size) {
    if (size < 12) return false;
    const std::size_t entries = std::min<std::size_t>(be16(font + 4), 40);
    return size >= 12 + 16 * entries;
}

const float kOffsets[] = {0.0f, 0.05f, -0.1f, 1.0f, 1e30f};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t length = data[0] % 32;
    if (size < length + 2) return 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const float char_offset = kOffsets[data[length + 1] % (sizeof kOffsets / sizeof kOffsets[0])];
    const uint8_t* font_bytes = data + length + 2;
    const std::size_t font_size = size - length - 2;
    if (!directory_is_whole(font_bytes, font_size)) return 0;

    FontEntry* font = load_font_bytes("fuzz.ttf", font_bytes, font_size);
    standard_output::write("// Font: '");
    standard_output::write(font->path);
    standard_output::write("'\n");
    layout_text(font, text, length, char_offset);
    release_fonts();
    standard_output::flush();
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The scene text itself is not checked here; keep the terminal quiet.
    const int null_output = open("/dev/null", O_WRONLY);
    if (null_output < 0 || dup2(null_output, STDOUT_FILENO) < 0) std::abort();
    close(null_output);
    return 0;
}
