// The default mode's layout: every character of the string placed after the
// one before it along the x axis, as one object block each.
#ifndef ZELK_CLI_LAYOUT_H
#define ZELK_CLI_LAYOUT_H

#include <cstddef>

class Scene;
struct FontEntry;

void lay_out_characters(Scene& scene, FontEntry* font, const char* text, std::size_t text_length, float char_offset);

#endif
