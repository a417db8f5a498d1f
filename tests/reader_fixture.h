// In-process reader tests: every test starts and ends with an empty registry.
#ifndef ZELK_TESTS_READER_FIXTURE_H
#define ZELK_TESTS_READER_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>

#include "font/font.h"
#include "font_builder.h"

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override { release_fonts(); }
    void TearDown() override { release_fonts(); }
};

// Keeps a loaded font's file open for the reading steps a test drives by
// hand, as the glyph cache does on a miss, and closes it again.
class OpenFile {
public:
    explicit OpenFile(FontEntry* font) : font_(font) { open_font_file(font); }
    ~OpenFile() { close_font_file(font_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

private:
    FontEntry* font_;
};

// A font file written to disk and loaded.
struct LoadedFont {
    explicit LoadedFont(const Bytes& bytes) : file(bytes), font(load_font(file.c_str())) {}
    TempFile file;
    FontEntry* font;
};

#endif
