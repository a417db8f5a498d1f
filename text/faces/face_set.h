// The faces that draw a run's text: the first one (the font the command
// line names) and, where it lacks a character, the fonts that fill it in,
// chosen as Pango chooses them: fontconfig's sorted list for the first
// face's pattern (the name given, or the family, style and weight of the
// font given by path) with the language, the first font of it that has
// outlines and whose character set holds the character. fontconfig is
// loaded, and its list sorted, at the first character the first face
// lacks; a face is opened when a character first needs it. Each lookup is
// kept per character.
//
// The shaping thread and the run's thread both ask: lookups and opening
// take a lock, and a face once opened stays where it is until the set
// goes.
#ifndef ZELK_TEXT_FACES_FACE_SET_H
#define ZELK_TEXT_FACES_FACE_SET_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/failure.h"
#include "text/faces/fontconfig.h"
#include "text/faces/text_face.h"

struct FallbackRequest {
    bool on = false;          // fill in characters from other fonts
    std::string font_name;    // the fontconfig pattern the first face was found by; empty: a path
    std::string language;     // a BCP 47 tag; empty: the locale's, as fontconfig takes it
};

// Another list of faces in the same set, for rich text: a first face of
// another font (found by name, as Pango finds a span's font) or at another
// size, and the fonts that fill in what it lacks, sorted for it.
struct FontListRequest {
    // The fontconfig pattern of its first font ("DejaVu Serif:weight=200");
    // empty: the set's first face itself.
    std::string font_name;
    double size = 1;        // em of the set's first face
    bool fallback = true;   // characters its first face lacks from other fonts (where the set's do)
    std::string language;   // what the fallback is sorted for; empty: the set's
    // Its style is slanted (italic, oblique): a font that fills in for it
    // and has none is slanted, as fontconfig's synthetic oblique is.
    bool slanted = false;
    // Its style is bold: a font that fills in for it no bolder than medium
    // is emboldened, as fontconfig's synthetic bold is.
    bool bold = false;
};

class FaceSet {
public:
    // The most faces a run holds, the first one included: more than the
    // fonts of any system (a text that needs more ends the run and says
    // so). Each holds a descriptor and its file's mapping; the faces are
    // kept in blocks, made as they fill.
    static constexpr unsigned kMostFaces = 1u << 16;
    // The most faces drawn at another size than their own (rich text's
    // sizes) a run holds: each is a face of its own, some megabytes of
    // HarfBuzz's tables, and real text has a few sizes.
    static constexpr unsigned kMostSizes = 64;
    static constexpr unsigned kFacesPerBlock = 256;

    FaceSet(TextFace& first, FallbackRequest request);
    ~FaceSet();
    FaceSet(const FaceSet&) = delete;
    FaceSet& operator=(const FaceSet&) = delete;

    bool falls_back() const { return falls_back_; }

    // Face `slot` (0: the first); a slot another call has answered.
    TextFace& face(unsigned slot) const {
        return *blocks_[slot / kFacesPerBlock].load(std::memory_order_acquire)[slot % kFacesPerBlock].load(
            std::memory_order_acquire);
    }

    // Whether the first face draws `code_point` itself: it maps it (a
    // letter it could only compose from a base and a mark is another
    // font's, as Pango picks fonts); a default-ignorable character or a
    // control needs no glyph, and a space HarfBuzz makes from the font's
    // own.
    bool first_draws(char32_t code_point) const;

    // The face that draws the cluster of `code_points` (a base and the
    // marks and joiners behind it), in `face`: the first face when it draws
    // them all, else the first font of the list that has them all, else the
    // first that has the base, else the first face (its .notdef). False
    // where the cluster needs the list and the list has a failure (a font
    // of it that stops the run, met now or by an earlier lookup): a text
    // whose clusters the first face draws is drawn whatever the list holds.
    bool face_for(const char32_t* code_points, std::size_t count, unsigned& face) {
        return face_for(0, code_points, count, face);
    }
    // The same among the faces of list `list` (0: the set's own).
    bool face_for(unsigned list, const char32_t* code_points, std::size_t count, unsigned& face);

    // The first face of list `list` (0: the set's first face).
    unsigned first_of(unsigned list) const {
        if (list == 0) return 0;
        std::lock_guard<std::mutex> lock(mutex_);
        return lists_[list]->first;
    }

    // Face `slot` drawn at `size` (em of the first face): the same font,
    // opened once for each size asked, in `sized`; false where it cannot
    // be had (failure() says why).
    bool sized(unsigned slot, double size, unsigned& sized);

    // The family of the set's first font: the one its name asks for, or
    // the one its file states; empty where fontconfig cannot say.
    std::string first_family();

    // The list `request` asks for, its first face opened once (the same
    // request answers the same list); false where that face cannot be had
    // (failure() says why).
    bool list_for(const FontListRequest& request, unsigned& list);

    // Where face `slot` stands in the list fontconfig sorted for its list's
    // first font: 0 for a first face, and a font that comes earlier is the
    // better match for the text (Pango's font position).
    unsigned rank(unsigned slot) const;

    // A font of the list that could not be drawn from for another reason
    // than that it cannot be opened (those are passed over): why the run
    // must stop, once asked.
    std::optional<Failure> failure() const;

private:
    struct Candidate {
        std::string path;
        unsigned index = 0;            // the face within its file
        unsigned named_instance = 0;   // fvar's instance plus one, fontconfig's; 0: none
        const void* charset = nullptr; // fontconfig's, while the list lives
        bool roman = true;             // upright, as fontconfig tells its slant
        bool light = true;             // no bolder than medium, as fontconfig tells its weight
        int slot = -1;                 // its face once opened; -1: not yet; -2: cannot be
    };
    // A first face and the fonts sorted for it.
    struct FontList {
        unsigned first = 0;        // its first face's slot
        FallbackRequest request;   // whether it falls back, its pattern (empty: its first face's file's), language
        double size = 1;
        bool slanted = false;      // FontListRequest::slanted
        bool bold = false;         // FontListRequest::bold
        bool sorted = false;
        std::vector<Candidate> candidates;
        void* font_set = nullptr;  // fontconfig's sorted FcFontSet, kept for the charsets
        std::unordered_map<char32_t, unsigned> known;  // code point -> slot, for characters the first lacks
    };

    bool covers(const Candidate& candidate, char32_t code_point) const;
    // Whether the face in `slot` draws `code_point` as its file is now:
    // the catalogue's word may be older than the file.
    bool slot_draws(unsigned slot, char32_t code_point) const;
    void publish(unsigned slot, TextFace* face);  // where face() finds it
    void sort_candidates(FontList& list);  // fontconfig's list, once
    // Opens its face (at the list's size); -1 when it cannot be drawn from.
    int slot_of(FontList& list, Candidate& candidate);
    // A face opened for the set: its slot, or -1 (failure_ says why).
    int add_face(const FaceChoice& choice, unsigned rank);
    void fail(Failure failure);  // the run must stop

    TextFace& first_;
    bool falls_back_;
    std::atomic<std::atomic<TextFace*>*> blocks_[kMostFaces / kFacesPerBlock] = {};
    std::vector<std::unique_ptr<std::atomic<TextFace*>[]>> owned_blocks_;
    std::vector<std::unique_ptr<TextFace>> owned_;
    std::vector<unsigned> ranks_;  // of owned_'s faces: their place in their list's candidates, plus one
    bool ascii_drawn_[128] = {};

    mutable std::mutex mutex_;  // what follows
    const Fontconfig* fc_ = nullptr;  // the font catalogue's, once sorted
    std::vector<std::unique_ptr<FontList>> lists_;  // [0]: the set's own
    FontList* own_list_ = nullptr;                  // lists_[0], where it stays
    std::unordered_map<std::string, unsigned> list_of_request_;
    std::unordered_map<std::string, unsigned> sized_faces_;  // slot and size -> slot
    unsigned sizes_ = 0;  // faces opened at another size
    bool family_asked_ = false;
    std::string first_family_;
    std::optional<Failure> failure_;
};

#endif
