// The installed fonts, as fontconfig's configuration lists them, read
// from the caches fc-cache wrote and never written back.
//
// fontconfig's own list (FcInitLoadConfigAndFonts, and FcFontMatch or
// FcFontSort, which build it) rescans every font folder whose cache it
// cannot read, and writes what it found as that folder's cache: a run
// short of memory, which can neither map a cache nor open a font, wrote
// empty caches, for every program on the machine, the system's own when
// run as root. The catalogue parses the same configuration into a
// configuration of its own, reads each folder's cache read-only
// (FcDirCacheLoad), scans a folder that has none in memory only, and
// answers fontconfig's matching and sorting over that list (FcFontSetMatch,
// FcFontSetSort), with the configuration's substitutions as before.
//
// It lists only what zelk draws: fonts of scalable outlines in a TrueType
// or OpenType file. Rules of the configuration that reject fonts
// (<selectfont>) are not fontconfig's to answer outside its own list; the
// ones that come with the system reject bitmap fonts and Type 1 files,
// which this leaves out anyway.
#ifndef ZELK_TEXT_FACES_FONT_CATALOGUE_H
#define ZELK_TEXT_FACES_FONT_CATALOGUE_H

#include <string>

#include "text/faces/fontconfig.h"

struct FontCatalogue {
    Fontconfig fc{};
    FcConfig* config = nullptr;
    FcFontSet* fonts = nullptr;
};

enum class CatalogueEnd {
    kRead,
    kNoFontconfig,  // libfontconfig cannot be loaded; `error` says why
    kOutOfMemory,
    // Too few file descriptors are left to read it (fontconfig takes a
    // configuration or a cache it cannot open for one that is not there,
    // and lists fewer fonts without a word); `error` says why.
    kNoDescriptors,
};

// The catalogue, read once per run (later calls, from any thread, answer
// from the first).
CatalogueEnd open_font_catalogue(const FontCatalogue*& catalogue, std::string& error);

// What fontconfig would ask of a pattern before matching it: the
// configuration's substitutions and the defaults. False when memory ran
// out on the way (fontconfig's defaults say nothing when they cannot be
// added; each one it always adds is checked for).
bool prepare_pattern(const FontCatalogue& catalogue, FcPattern* pattern);

#endif
