// Opening a face: the file (mapped, or read in pieces), the font of a
// collection, and the table directory: its first 40 entries as the default
// mode reads them, or, for text mode, the whole of it. open_face takes the
// file from the registry (the default mode's); read_face reads the face of
// an entry the caller has (text mode's own, font.h's make_font_entry).
#ifndef ZELK_FONT_FACE_H
#define ZELK_FONT_FACE_H

#include <cstdint>
#include <string>

#include "font/font.h"

enum class FileAccess {
    kMapped,  // the whole file mapped read-only (font/font_data.h)
    kPieces,  // read with pread as pieces are asked for
};

struct FaceRequest {
    FileAccess access = FileAccess::kMapped;
    // The file may be a TrueType collection, whose font `index` is opened;
    // otherwise it is read as one font whatever it begins with.
    bool collection = false;
    unsigned long index = 0;
    // Text mode: besides the first 40 entries, the whole directory as the
    // shaper sees it (find_table). A head, maxp, loca or glyf table that
    // the first 40 entries do not name is taken from the rest.
    bool whole_directory = false;
};

enum class FaceStatus {
    kOpened,
    kNotACollection,  // an index above 0 for a file that is a single font
    kBeyondTheFonts,  // an index at or past the collection's numFonts
    // The face's table directory (or a collection's offset to it) ends
    // early: "Read failed on table #cut_at".
    kDirectoryCutShort,
};

struct OpenedFace {
    FontEntry* font = nullptr;  // whatever the status; its directory read only when opened
    FaceStatus status = FaceStatus::kOpened;
    uint32_t numFonts = 0;      // of a collection, for the message of an index beyond them
    int cut_at = 0;             // the directory entry that could not be read
};

// The face `request` names in the file at `path`, registered. A file that
// cannot be opened ends the run, as in load_font.
OpenedFace open_face(const char* path, const FaceRequest& request);

// The face `request` names in `font`'s file (its access is the entry's).
OpenedFace read_face(FontEntry* font, const FaceRequest& request);

// Why a collection has no face at the index asked for (kNotACollection,
// kBeyondTheFonts), in words: "the collection 'PATH' holds 3 fonts, 0 to 2".
std::string why_no_such_face(const char* path, const OpenedFace& face);

// Table `tag` of a face opened whole: the entry of its directory that
// names it (the first one of a short directory; in a long one, the one a
// search by halves meets), with a length above 0 and an offset inside the
// file, its length cut to what the file holds. This is the view HarfBuzz, which
// shapes the text, takes of the same file, so that text mode draws from
// the tables its shaper reads: a face whose directory the file does not
// hold whole, a single font whose sfntVersion names no kind of outlines,
// and every face of a collection one of whose directories is cut short,
// have no tables.
bool find_table(const FontEntry* font, const char tag[4], TableRecord& table);

#endif
