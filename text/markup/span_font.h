// The font a span of rich text asks fontconfig for, as Pango asks it for a
// font description: its families (the base font's where the markup names
// none), its weight, slant and width on fontconfig's scales.
#ifndef ZELK_TEXT_MARKUP_SPAN_FONT_H
#define ZELK_TEXT_MARKUP_SPAN_FONT_H

#include <string>

#include "text/markup/text_style.h"

// A fontconfig pattern ("DejaVu Serif:weight=200:slant=100:width=100") for
// `style`'s font, `base_family` standing for a family the markup leaves
// unset. Names are escaped as fontconfig reads them.
std::string fontconfig_pattern(const TextStyle& style, const std::string& base_family);

#endif
