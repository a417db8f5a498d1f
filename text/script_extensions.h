// Characters that belong to more than one script (Unicode's
// Script_Extensions): Devanagari digits and dandas that the North Indian
// scripts use too, Arabic punctuation and tatweel in Syriac and Thaana,
// CJK marks in Kana. Such a character stays in the run of a script it
// belongs to. The table (text/script_extensions.cpp) is made from
// Unicode's ScriptExtensions.txt by tools/make_script_extensions.py.
#ifndef ZELK_TEXT_SCRIPT_EXTENSIONS_H
#define ZELK_TEXT_SCRIPT_EXTENSIONS_H

#include <hb.h>

#include <cstdint>

// Whether `script` is one of the scripts `code_point` is used with beyond
// its own; false for a character with no such list.
bool script_extensions_include(uint32_t code_point, hb_script_t script);

#endif
