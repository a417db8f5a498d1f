// In-process reader tests: every test starts and ends with an empty registry.
#ifndef ZELK_TESTS_READER_FIXTURE_H
#define ZELK_TESTS_READER_FIXTURE_H

#include <gtest/gtest.h>

#include "font/font.h"
#include "font_builder.h"

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override { release_fonts(); }
    void TearDown() override { release_fonts(); }
};

#endif
