// The bytes of a font file, read from the file once, when a run first needs
// them, and kept until the font is released.
//
// Both programs map the file read-only (map_font_data): a run needs a few
// scattered pieces of a font (the directory, head, maxp, the cmap subtable,
// loca entries and the data of each glyph it draws), and only the pages
// read cost memory and time, however the pieces overlap. Should the file
// shrink under the mapping, the pages it lost read as zeros.
//
// A file that cannot be mapped (not a regular file, an empty one, one more
// than the 64 a run keeps mapped at once) is read with pread in pieces as
// they are asked for, rounded out to whole blocks, each piece read once.
#ifndef ZELK_FONT_FONT_DATA_H
#define ZELK_FONT_FONT_DATA_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "font/byte_reader.h"

struct FontData;

// Opens the file to be read in pieces; null when it cannot be opened.
FontData* open_font_data(const char* path);

// Opens the file and maps the whole of it read-only, as both programs do
// (font/face.h, FileAccess::kMapped); a file that cannot be mapped is read
// in pieces as open_font_data reads it. Null when it cannot be opened.
FontData* map_font_data(const char* path);

// As map_font_data, for a file the run did not name (a font the system's
// catalogue lists, which anyone may have replaced since): opened without
// waiting (a FIFO would wait for a writer for ever) and taken only as a
// regular file. Null when it cannot be opened, with `error` the reason
// (errno's), or -1 for a file that is not a regular file.
FontData* map_regular_font_data(const char* path, int& error);

// Guards a run that hands the file's bytes to a reader which checks them
// once and trusts them afterwards (HarfBuzz): takes a read lease on the
// file, so that a process that opens it to change it waits while this one
// ends, with `message` on standard error and exit status 1, before one
// byte changes: the signal the kernel sends then cannot wait for the run.
// False when the file cannot be leased (another user's file, one open for
// writing already, a file system without leases, more than 64 leased at
// once): nothing then guards it. `message` must outlive the file's data.
bool end_run_when_font_changes(FontData* data, const char* message);

// Serves `bytes` in place of the file's from now on (a web font decoded in
// memory): every later read is of them, and they are freed with the data.
// The file stays open, so that its name still names what was read.
void replace_font_bytes(FontData* data, std::vector<uint8_t>&& bytes);

// Whether only the superuser can change the file: it is the superuser's,
// no group or other may write it, and this process is not the superuser's
// (which could lease it). Installed fonts are so: the package tools that
// change them write a new file and rename it, which leaves the file this
// run reads as it was.
bool only_the_superuser_changes_font(const FontData* data);

// Copies `length` bytes of the file from `offset` into `out`, read from
// the file itself (not through the mapping, whose pages would all be
// faulted in), or from the bytes served in its place; false when the file
// does not hold them all. It changes nothing of `data`: a thread other
// than the run's may call it (HarfBuzz asking for a table while it shapes).
bool copy_font_bytes(const FontData* data, uint64_t offset, uint64_t length, uint8_t* out);

// The size of the file when it was opened.
uint64_t font_data_size(const FontData* data);

// Closes the file and frees every byte read from it.
void close_font_data(FontData* data);

// The bytes of the file from `offset`, at most `length` of them: fewer when
// the file ends first, none when it ends before `offset`. They stay valid
// and unchanged until the data is closed.
ByteRange font_bytes(FontData* data, uint64_t offset, uint64_t length);

#endif
