// Memory that a library could not have.
//
// HarfBuzz, FriBiDi and fontconfig each meet a failed allocation in their
// own way, and several of them in none: an empty object in its place, a
// part of a configuration, a lookup left out, a null pointer used. What
// they then hand back looks like any other answer. zelk-text's allocator
// (cli/zelk_text_allocator.cpp, in zelk-text alone) notes every
// allocation it could not make, and gives the caller one from a reserve of
// its own where it can, so that a library goes on with the memory it asked
// for. The run asks here before it uses
// what a library made (a run's glyphs, a glyph's outline) and before it
// reports success: memory that ran short ends it as "Out of memory".
//
// A program without that allocator (the tests, the fuzz target, a build
// with the sanitizers, whose allocator comes first) never notes a
// shortage here: there, a library's failure is seen only where it says so.
//
// Where the allocator is (memory_watched()), the note is the one truth.
// What remains beside it does what the note cannot:
// - room asked for before a library that uses an allocation it did not
//   check (FriBiDi 1.0.8's runs, text/shaping/runs.cpp) or that parses
//   its configuration into partial rules (fontconfig: memory_to_spare,
//   base/memory_pages.h, before it starts, text/faces/): a need larger
//   than the reserve would crash or mislead it before the note is asked.
//   In every build.
// - HarfBuzz's answer that it could not shape a run: where memory is
//   watched, the note tells a shortage from HarfBuzz's own limit on a
//   run's glyphs; without the allocator, a probe of the memory that limit
//   would need, and one more try of the run
//   (text/shaping/shaped_text.cpp).
// - HarfBuzz's empty objects and the tables it could not have
//   (HarfBuzzFont::lost(), text/faces/harfbuzz_font.h): a face or font it
//   could not make is told apart where it is made, in every build; a
//   drawing made with them ends as std::bad_alloc, which the run's main
//   takes for "Out of memory".
// - libwoff2dec's std::bad_alloc, thrown by the shared libstdc++ where
//   memory runs out while it decodes: caught where it is called
//   (text/faces/web_font_decoder.cpp), zelk-text unwinding with the same
//   shared libgcc_s. In every build.
// - the loader's answer that it could not load ICU or libwoff2dec, asked
//   against memory_to_spare, as fontconfig's is. In every build.
#ifndef ZELK_BASE_MEMORY_SHORTAGE_H
#define ZELK_BASE_MEMORY_SHORTAGE_H

// Notes that an allocation could not be made, from any thread.
void note_memory_shortage();

// Whether an allocation could not be made since the run began.
bool memory_ran_short();

// The allocator says it is in the program, before main: from then on an
// allocation that fails is noted.
void note_memory_watched();

// Whether zelk-text's allocator watches every allocation of the program.
bool memory_watched();

#endif
