#include "text/faces/face_set.h"

#include <hb.h>

#include "base/memory_pages.h"
#include "font/font.h"
#include "font/font_data.h"
#include "text/faces/font_catalogue.h"
#include "text/faces/fontconfig.h"

namespace {

// Characters that draw nothing of their own (Unicode's
// Default_Ignorable_Code_Point: joiners, variation selectors, format
// controls): no font needs a glyph for them.
bool ignorable(char32_t c) {
    return c == 0x00AD || c == 0x034F || c == 0x061C || (c >= 0x115F && c <= 0x1160) || (c >= 0x17B4 && c <= 0x17B5) ||
           (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF ||
           c == 0xFFA0 || (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) ||
           (c >= 0xE0000 && c <= 0xE0FFF);
}

// Whether a font of which `has(c)` tells the characters it maps draws `c`
// as Pango counts it: it maps the character itself (a letter it could
// only compose from a base and a mark comes from a font that has it
// whole); controls and ignorable characters need nothing, and a space
// that a font lacks is made from its U+0020.
template <typename Has>
bool drawn(char32_t c, Has has) {
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    const hb_unicode_general_category_t category = hb_unicode_general_category(unicode, c);
    if (ignorable(c) || category == HB_UNICODE_GENERAL_CATEGORY_CONTROL) return true;
    if (has(c)) return true;
    if (category == HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR) return has(U' ');
    return false;
}

// The family, style and weight the first face's file states, the pattern
// fallback is sorted for when the face was given by path; null when memory
// ran out. FreeType states nothing of a font it cannot read (the pattern
// is then empty), nor of one it has no memory for.
FcPattern* stated_pattern(const Fontconfig& fc, const TextFace& first) {
    int count = 0;
    FcPattern* stated =
        fc.query(reinterpret_cast<const FcChar8*>(first.path()), first.index(), nullptr, &count);
    if (stated == nullptr && !memory_to_spare(kFontconfigRoom + font_data_size(first.font().data))) return nullptr;
    FcPattern* pattern = fc.create();
    if (stated == nullptr || pattern == nullptr) {
        if (stated != nullptr) fc.destroy(stated);
        return pattern;
    }
    FcChar8* value = nullptr;
    int weight = 0;
    const bool made =
        (fc.get_string(stated, FC_FAMILY, 0, &value) != FcResultMatch || fc.add_string(pattern, FC_FAMILY, value)) &&
        (fc.get_string(stated, FC_STYLE, 0, &value) != FcResultMatch || fc.add_string(pattern, FC_STYLE, value)) &&
        (fc.get_integer(stated, FC_WEIGHT, 0, &weight) != FcResultMatch || fc.add_integer(pattern, FC_WEIGHT, weight));
    fc.destroy(stated);
    if (made) return pattern;
    fc.destroy(pattern);
    return nullptr;
}

// The slant of fontconfig's synthetic oblique (its 90-synthetic.conf):
// x moved by a fifth of y.
constexpr double kSyntheticSlant = 0.2;

}  // namespace

FaceSet::FaceSet(TextFace& first, FallbackRequest request) : first_(first), falls_back_(request.on) {
    publish(0, &first_);
    auto own = std::make_unique<FontList>();
    own->request = std::move(request);
    own_list_ = own.get();
    lists_.push_back(std::move(own));
    // Asked only where characters fall back: a run that never does pays
    // nothing for it at its start.
    if (!falls_back_) return;
    for (char32_t c = 0; c < 128; ++c) {
        ascii_drawn_[c] = drawn(c, [this](char32_t k) {
            hb_codepoint_t glyph = 0;
            return hb_font_get_nominal_glyph(first_.harfbuzz().font(), k, &glyph) != 0;
        });
    }
}

FaceSet::~FaceSet() {
    owned_.clear();
    for (const std::unique_ptr<FontList>& list : lists_) {
        if (list->font_set != nullptr) fc_->destroy_set(static_cast<FcFontSet*>(list->font_set));
    }
}

void FaceSet::publish(unsigned slot, TextFace* face) {
    std::atomic<TextFace*>* block = blocks_[slot / kFacesPerBlock].load(std::memory_order_relaxed);
    if (block == nullptr) {
        owned_blocks_.emplace_back(new std::atomic<TextFace*>[kFacesPerBlock]);
        block = owned_blocks_.back().get();
        for (unsigned i = 0; i < kFacesPerBlock; ++i) block[i].store(nullptr, std::memory_order_relaxed);
        blocks_[slot / kFacesPerBlock].store(block, std::memory_order_release);
    }
    block[slot % kFacesPerBlock].store(face, std::memory_order_release);
}

void FaceSet::fail(Failure failure) {
    failure_ = std::move(failure);
}

bool FaceSet::first_draws(char32_t code_point) const {
    if (code_point < 128) return ascii_drawn_[code_point];
    return slot_draws(0, code_point);
}

bool FaceSet::slot_draws(unsigned slot, char32_t code_point) const {
    const TextFace& face = this->face(slot);
    return drawn(code_point, [&](char32_t k) {
        hb_codepoint_t glyph = 0;
        return hb_font_get_nominal_glyph(face.harfbuzz().font(), k, &glyph) != 0;
    });
}

bool FaceSet::covers(const Candidate& candidate, char32_t code_point) const {
    const auto* charset = static_cast<const FcCharSet*>(candidate.charset);
    return drawn(code_point, [&](char32_t k) { return fc_->has_char(charset, k) != 0; });
}

std::optional<Failure> FaceSet::failure() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

void FaceSet::sort_candidates(FontList& list) {
    list.sorted = true;
    const FontCatalogue* catalogue = nullptr;
    std::string error;
    switch (open_font_catalogue(catalogue, error)) {
        case CatalogueEnd::kRead: break;
        case CatalogueEnd::kNoFontconfig:
            fail(Failure::refused("fonts that fill in characters: fontconfig cannot be loaded: " + error));
            return;
        case CatalogueEnd::kOutOfMemory: fail(Failure::out_of_memory()); return;
        case CatalogueEnd::kNoDescriptors: fail(Failure::failed("fonts that fill in characters: " + error)); return;
    }
    fc_ = &catalogue->fc;
    const Fontconfig& fc = *fc_;
    const auto text = [](const std::string& s) { return reinterpret_cast<const FcChar8*>(s.c_str()); };
    // The pattern the list's first face answers: the name it was found
    // by, or the family, style and weight its file states. Each step that
    // cannot be taken for want of memory ends the run: a list sorted
    // without it would fill in from other fonts than it should.
    const FallbackRequest& request = list.request;
    const TextFace& first = face(list.first);
    FcPattern* pattern = !request.font_name.empty()
                             ? fc.parse(text(request.font_name))  // read once already, when the first face was found
                             : stated_pattern(fc, first);
    bool made = pattern != nullptr;
    if (made && !request.language.empty()) made = fc.add_string(pattern, FC_LANG, text(request.language)) != 0;
    if (!made || !prepare_pattern(*catalogue, pattern)) {
        if (pattern != nullptr) fc.destroy(pattern);
        fail(Failure::out_of_memory());
        return;
    }
    FcResult result = FcResultNoMatch;
    FcFontSet* fonts = catalogue->fonts;
    FcFontSet* set = fc.sort(catalogue->config, &fonts, 1, pattern, FcTrue, nullptr, &result);
    fc.destroy(pattern);
    if (set == nullptr) {
        // Only memory keeps a list that has fonts from being sorted.
        if (fonts->nfont > 0) fail(Failure::out_of_memory());
        return;
    }
    list.font_set = set;
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        FcBool outline = FcFalse;
        FcChar8* file = nullptr;
        FcCharSet* charset = nullptr;
        // Never a font without outlines (a bitmap-only one, such as a
        // colour emoji font's bitmaps): zelk draws outlines.
        if (fc.get_bool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || outline != FcTrue) continue;
        if (fc.get_string(font, FC_FILE, 0, &file) != FcResultMatch) continue;
        if (fc.get_charset(font, FC_CHARSET, 0, &charset) != FcResultMatch) continue;
        int index = 0;
        if (fc.get_integer(font, FC_INDEX, 0, &index) != FcResultMatch || index < 0) index = 0;
        Candidate candidate;
        candidate.path = reinterpret_cast<const char*>(file);
        candidate.index = static_cast<unsigned>(index) & 0xFFFF;
        candidate.named_instance = static_cast<unsigned>(index) >> 16;
        candidate.charset = charset;
        int slant = 0;
        candidate.roman = fc.get_integer(font, FC_SLANT, 0, &slant) != FcResultMatch || slant == FC_SLANT_ROMAN;
        int weight = 0;
        candidate.light = fc.get_integer(font, FC_WEIGHT, 0, &weight) != FcResultMatch || weight <= FC_WEIGHT_MEDIUM;
        if (candidate.path == first.path() && candidate.index == first.index()) {
            candidate.slot = static_cast<int>(list.first);
        }
        list.candidates.push_back(std::move(candidate));
    }
}

int FaceSet::add_face(const FaceChoice& choice, unsigned rank) {
    if (choice.size != 1 && ++sizes_ > kMostSizes) {
        fail(Failure::refused("the markup asks for more than " + std::to_string(kMostSizes) +
                              " sizes of its fonts, the most a run draws"));
        return -1;
    }
    if (owned_.size() + 1 >= kMostFaces) {
        fail(Failure::failed("the text needs more than " + std::to_string(kMostFaces) +
                             " fonts, the most a run holds"));
        return -1;
    }
    std::unique_ptr<TextFace> face;
    if (std::optional<Failure> failure = TextFace::open(choice, face)) {
        // A font that cannot be opened (gone since fontconfig listed it,
        // or not ours to read) is passed over; any other failure (the
        // font's, or a descriptor or memory the run cannot have) ends the
        // run, and names the font.
        if (failure->kind != Failure::Kind::kCannotOpen) fail(std::move(*failure));
        return -1;
    }
    ranks_.reserve(owned_.size() + 1);
    owned_.push_back(std::move(face));
    ranks_.push_back(rank);
    const auto slot = static_cast<unsigned>(owned_.size());
    publish(slot, owned_.back().get());
    return static_cast<int>(slot);
}

int FaceSet::slot_of(FontList& list, Candidate& candidate) {
    if (candidate.slot >= 0) return candidate.slot;
    if (candidate.slot == -2) return -1;
    FaceChoice choice;
    choice.path = candidate.path;
    choice.index = candidate.index;
    choice.named_instance = candidate.named_instance;
    choice.scale = first_.scale();
    choice.size = list.size;
    choice.listed = true;
    // fontconfig's synthetic oblique and bold, as Pango has them drawn: a
    // roman font filling in for a slanted style is slanted, a light one
    // for a bold style emboldened.
    if (list.slanted && candidate.roman) choice.slant = kSyntheticSlant;
    choice.embolden = list.bold && candidate.light;
    const int slot = add_face(choice, static_cast<unsigned>(&candidate - list.candidates.data()) + 1);
    candidate.slot = slot >= 0 ? slot : -2;
    return slot;
}

unsigned FaceSet::rank(unsigned slot) const {
    if (slot == 0) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    return ranks_[slot - 1];
}

bool FaceSet::sized(unsigned slot, double size, unsigned& sized) {
    if (face(slot).size() == size) {
        sized = slot;
        return true;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::string key(reinterpret_cast<const char*>(&slot), sizeof slot);
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    const auto known = sized_faces_.find(key);
    if (known != sized_faces_.end()) {
        sized = known->second;
        return true;
    }
    if (failure_) return false;
    // Opened as the face was, at the size asked.
    FaceChoice choice = face(slot).choice();
    choice.scale = first_.scale();
    choice.size = size;
    const int made = add_face(choice, slot == 0 ? 0 : ranks_[slot - 1]);
    if (made < 0) {
        if (!failure_) fail(Failure::cannot_open(choice.by_name ? choice.font_name.c_str() : choice.path.c_str()));
        return false;
    }
    sized = static_cast<unsigned>(made);
    sized_faces_.emplace(std::move(key), sized);
    return true;
}

std::string FaceSet::first_family() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (family_asked_) return first_family_;
    family_asked_ = true;
    const FontCatalogue* catalogue = nullptr;
    std::string error;
    if (open_font_catalogue(catalogue, error) != CatalogueEnd::kRead) return first_family_;
    fc_ = &catalogue->fc;
    const Fontconfig& fc = *fc_;
    const std::string& name = own_list_->request.font_name;
    FcPattern* pattern = !name.empty() ? fc.parse(reinterpret_cast<const FcChar8*>(name.c_str()))
                                       : stated_pattern(fc, first_);
    if (pattern == nullptr) return first_family_;
    FcChar8* family = nullptr;
    if (fc.get_string(pattern, FC_FAMILY, 0, &family) == FcResultMatch) {
        first_family_ = reinterpret_cast<const char*>(family);
    }
    fc.destroy(pattern);
    return first_family_;
}

bool FaceSet::list_for(const FontListRequest& request, unsigned& list) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string key = request.font_name;
    key += '\0';
    key += request.language;
    key += request.fallback ? '\1' : '\0';
    key.append(reinterpret_cast<const char*>(&request.size), sizeof request.size);
    key += request.slanted ? '\1' : '\0';
    key += request.bold ? '\1' : '\0';
    const auto known = list_of_request_.find(key);
    if (known != list_of_request_.end()) {
        list = known->second;
        return true;
    }
    if (failure_) return false;
    auto made = std::make_unique<FontList>();
    made->request.on = falls_back_ && request.fallback;
    made->request.font_name = request.font_name.empty() ? own_list_->request.font_name : request.font_name;
    made->request.language = request.language.empty() ? own_list_->request.language : request.language;
    made->size = request.size;
    made->slanted = request.slanted;
    made->bold = request.bold;
    if (request.font_name.empty() && request.size == 1) {
        made->first = 0;
    } else {
        // The set's first face at another size is opened as it was; a
        // font named by the markup is found as Pango finds it, fontconfig's
        // best match whatever its family.
        FaceChoice choice = request.font_name.empty() ? first_.choice() : FaceChoice{};
        if (!request.font_name.empty()) {
            choice.by_name = true;
            choice.font_name = request.font_name;
            choice.asked_by = "the markup's font";
            choice.family_must_match = false;
            choice.synthetic_slant = true;
            choice.listed = true;
        }
        choice.scale = first_.scale();
        choice.size = request.size;
        const int slot = add_face(choice, 0);
        if (slot < 0) {
            if (!failure_) fail(Failure::cannot_open(choice.by_name ? choice.font_name.c_str() : choice.path.c_str()));
            return false;
        }
        made->first = static_cast<unsigned>(slot);
    }
    list = static_cast<unsigned>(lists_.size());
    lists_.push_back(std::move(made));
    list_of_request_.emplace(std::move(key), list);
    return true;
}

bool FaceSet::face_for(unsigned list_index, const char32_t* code_points, std::size_t count, unsigned& face) {
    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    // The set's own list stays where it is; another is looked up under
    // the lock, as lists are added.
    if (list_index != 0) lock.lock();
    FontList& list = list_index == 0 ? *own_list_ : *lists_[list_index];
    face = list.first;
    bool all_first = true;
    for (std::size_t i = 0; i < count && all_first; ++i) {
        all_first = list.first == 0 ? first_draws(code_points[i]) : slot_draws(list.first, code_points[i]);
    }
    if (all_first || !list.request.on || count == 0) return true;
    if (!lock.owns_lock()) lock.lock();
    if (count == 1) {
        const auto known = list.known.find(code_points[0]);
        if (known != list.known.end()) {
            face = known->second;
            return true;
        }
    }
    if (!list.sorted) sort_candidates(list);
    unsigned found = list.first;
    bool decided = false;
    // The first font that has the whole cluster, else the first that has
    // its base.
    for (const std::size_t needed : {count, std::size_t{1}}) {
        for (Candidate& candidate : list.candidates) {
            if (failure_) break;
            bool has = true;
            for (std::size_t i = 0; i < needed && has; ++i) has = covers(candidate, code_points[i]);
            if (!has) continue;
            const int slot = slot_of(list, candidate);
            if (slot < 0) continue;
            // A font replaced since the catalogue read it may lack what
            // the catalogue says it has: the next one is asked.
            for (std::size_t i = 0; slot != 0 && i < needed && has; ++i) {
                has = slot_draws(static_cast<unsigned>(slot), code_points[i]);
            }
            if (!has) continue;
            found = static_cast<unsigned>(slot);
            decided = true;
            break;
        }
        if (decided || failure_) break;
    }
    if (failure_) return false;
    if (count == 1) list.known.emplace(code_points[0], found);
    face = found;
    return true;
}
