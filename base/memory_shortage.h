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
#ifndef ZELK_BASE_MEMORY_SHORTAGE_H
#define ZELK_BASE_MEMORY_SHORTAGE_H

// Notes that an allocation could not be made, from any thread.
void note_memory_shortage();

// Whether an allocation could not be made since the run began.
bool memory_ran_short();

#endif
