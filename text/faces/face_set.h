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

class FaceSet {
public:
    // The most faces a run holds, the first one included: more than the
    // fonts of any system (a text that needs more ends the run and says
    // so). Each holds a descriptor and its file's mapping; the faces are
    // kept in blocks, made as they fill.
    static constexpr unsigned kMostFaces = 1u << 16;
    static constexpr unsigned kFacesPerBlock = 256;

    FaceSet(TextFace& first, FallbackRequest request);
    ~FaceSet();
    FaceSet(const FaceSet&) = delete;
    FaceSet& operator=(const FaceSet&) = delete;

    bool falls_back() const { return request_.on; }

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
    bool face_for(const char32_t* code_points, std::size_t count, unsigned& face);

    // Where face `slot` stands in the list fontconfig sorted for the first
    // font: 0 for the first face, and a font that comes earlier is the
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
        int slot = -1;                 // its face once opened; -1: not yet; -2: cannot be
    };

    bool covers(const Candidate& candidate, char32_t code_point) const;
    // Whether the face in `slot` draws `code_point` as its file is now:
    // the catalogue's word may be older than the file.
    bool slot_draws(unsigned slot, char32_t code_point) const;
    void publish(unsigned slot, TextFace* face);  // where face() finds it
    void sort_candidates();  // fontconfig's list, once
    int slot_of(Candidate& candidate);  // opens its face; -1 when it cannot be drawn from
    void fail(Failure failure);  // the run must stop

    TextFace& first_;
    FallbackRequest request_;
    std::atomic<std::atomic<TextFace*>*> blocks_[kMostFaces / kFacesPerBlock] = {};
    std::vector<std::unique_ptr<std::atomic<TextFace*>[]>> owned_blocks_;
    std::vector<std::unique_ptr<TextFace>> owned_;
    std::vector<unsigned> ranks_;  // of owned_'s faces: their place in candidates_, plus one
    bool ascii_drawn_[128] = {};

    mutable std::mutex mutex_;  // what follows
    bool sorted_ = false;
    const Fontconfig* fc_ = nullptr;  // the font catalogue's, once sorted
    std::vector<Candidate> candidates_;
    void* font_set_ = nullptr;  // fontconfig's sorted FcFontSet, kept for the charsets
    std::unordered_map<char32_t, unsigned> known_;  // code point -> slot, for characters the first lacks
    std::optional<Failure> failure_;
};

#endif
