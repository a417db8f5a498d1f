// Unicode's scripts: which there are, and the characters that belong to
// more than one (Unicode's Script_Extensions): Devanagari digits and dandas that the North Indian
// scripts use too, Arabic punctuation and tatweel in Syriac and Thaana,
// CJK marks in Kana. Such a character stays in the run of a script it
// belongs to. The table (text/shaping/unicode_scripts.cpp) is made from
// Unicode's data by tools/make_unicode_scripts.py.
#ifndef ZELK_TEXT_SHAPING_UNICODE_SCRIPTS_H
#define ZELK_TEXT_SHAPING_UNICODE_SCRIPTS_H

#include <hb.h>

#include <cstdint>

// Whether `script` is one of the scripts `code_point` is used with beyond
// its own; false for a character with no such list.
bool script_extensions_include(uint32_t code_point, hb_script_t script);

// Whether `script` (an ISO 15924 code as HarfBuzz reads it) is one of
// Unicode's scripts, Zyyy, Zinh and Zzzz among them.
bool is_unicode_script(hb_script_t script);

#endif
