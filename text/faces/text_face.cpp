#include "text/faces/text_face.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "font/face.h"
#include "font/font.h"
#include "font/font_data.h"
#include "font/web_font.h"
#include "text/faces/font_names.h"
#include "text/faces/web_font_decoder.h"

namespace {

// Why a font the catalogue lists could not be opened (`error`: errno's, or
// -1 for a file that is not a regular file). A font gone since the
// catalogue was made, or not ours to read, is one the run passes over
// (Failure::Kind::kCannotOpen); a descriptor or memory that cannot be had,
// or a FIFO, a device or a folder where the font was, ends the run.
Failure listed_font_not_opened(const std::string& path, int error) {
    switch (error) {
        case -1: return Failure::failed("'" + path + "' is not a font file: not a regular file");
        case ENOENT:
        case ENOTDIR:
        case ELOOP:
        case EACCES:
        case EPERM: return Failure::cannot_open(path.c_str());
        case ENOMEM: return Failure::out_of_memory();
        default: return Failure::failed("can't open '" + path + "': " + std::strerror(error));
    }
}

}  // namespace

std::optional<Failure> TextFace::open(const FaceChoice& choice, std::unique_ptr<TextFace>& face) {
    face.reset(new TextFace);
    face->choice_ = choice;
    // A font by name: the file fontconfig finds, and its face (--index,
    // when given, still picks the face, and then the instance is not the
    // matched face's).
    if (!choice.by_name) return face->open_file(choice, choice.path, choice.index, choice.named_instance);
    NamedFont named;
    std::string error;
    const std::string asker = std::string(choice.asked_by) + ": ";
    switch (find_font_by_name(choice.font_name, named, error, choice.family_must_match)) {
        case FontNameEnd::kFound: break;
        case FontNameEnd::kNotAPattern: return Failure::refused(asker + error);
        case FontNameEnd::kNoFontconfig: return Failure::refused(asker + "fontconfig cannot be loaded: " + error);
        case FontNameEnd::kNoSuchFamily: return Failure::failed(asker + error);
        case FontNameEnd::kOutOfMemory: return Failure::out_of_memory();
        case FontNameEnd::kNoDescriptors: return Failure::failed(asker + error);
    }
    if (choice.synthetic_slant) {
        face->choice_.slant = named.slant;
        face->choice_.embolden = named.embolden;
    }
    if (choice.has_index) return face->open_file(face->choice_, named.path, choice.index, 0);
    return face->open_file(face->choice_, named.path, named.face, named.instance);
}

TextFace::~TextFace() {
    // HarfBuzz's objects share the file's bytes: they go first.
    outlines_.reset();
    harfbuzz_.reset();
    if (font_ != nullptr) release_font(font_);
}

const char* TextFace::path() const {
    return font_->path;
}

std::optional<Failure> TextFace::open_file(const FaceChoice& choice, const std::string& path, unsigned long index,
                                           unsigned named_instance) {
    // Text mode maps the whole font file: HarfBuzz reads its tables from
    // anywhere in it, shares the bytes the reader holds, and only the pages
    // read cost memory and time (one face of a large collection is a small
    // part of it).
    FontData* data = nullptr;
    if (!choice.listed) {
        data = map_font_data(path.c_str());
        if (data == nullptr) return Failure::cannot_open(path.c_str());
    } else {
        int error = 0;
        data = map_regular_font_data(path.c_str(), error);
        if (data == nullptr) return listed_font_not_opened(path, error);
    }
    font_ = make_font_entry(path.c_str(), data);
    // A web font is decoded in memory, and read from there as the font it
    // holds; the file is not read again.
    const WebFontFormat web = web_font_format(data);
    // HarfBuzz checks each table once and trusts it afterwards: a process
    // that opens the font to change it ends the run first. The lease is
    // taken before the directory is read, so that a writer who comes in
    // between is told from a malformed font.
    changing_ = "zelk: '" + path + "' is being changed: the run stops here\n";
    const bool leased = web == WebFontFormat::kNone && end_run_when_font_changes(data, changing_.c_str());
    if (web != WebFontFormat::kNone) {
        std::vector<uint8_t> decoded;
        std::string error;
        switch (decode_web_font(web, font_bytes(data, 0, font_data_size(data)), decoded, error)) {
            case WebFontDecode::kDecoded: break;
            case WebFontDecode::kOutOfMemory: return Failure::out_of_memory();
            case WebFontDecode::kMalformed:
                return Failure::failed("'" + path + "' is a malformed " + web_font_name(web) + " font: " + error);
        }
        replace_font_bytes(data, std::move(decoded));
    }
    // The face's whole directory is read, as HarfBuzz reads it.
    FaceRequest request;
    request.collection = true;
    request.index = index;
    request.whole_directory = true;
    const OpenedFace opened = read_face(font_, request);
    switch (opened.status) {
        case FaceStatus::kOpened: break;
        case FaceStatus::kDirectoryCutShort:
            if (choice.listed) {
                return Failure::failed("'" + path + "': Read failed on table #" + std::to_string(opened.cut_at));
            }
            return Failure::directory_cut_short(opened.cut_at);
        case FaceStatus::kNotACollection:
        case FaceStatus::kBeyondTheFonts:
            // The catalogue's face is gone from a file changed since.
            if (choice.listed) return Failure::failed(why_no_such_face(path.c_str(), opened));
            return Failure::refused("--index " + std::to_string(index) + ": " + why_no_such_face(path.c_str(), opened));
    }

    // Where the file cannot be leased and others than the superuser may
    // change it, HarfBuzz reads copies of the tables (for a large CJK font,
    // tens of megabytes and several milliseconds).
    const bool copy_tables = web == WebFontFormat::kNone && !leased && !only_the_superuser_changes_font(data);
    // The first face's units are the run's: a font of fewer than 1024
    // units to the em (Droid Sans Fallback has 256, Cantarell 1000) or of
    // 1024 (WenQuanYi Zen Hei) is read
    // at a power of two times them, at least 16384, so that the fonts that
    // fill in its characters, and its lines centred in a box, stand as
    // finely as Pango places them. Its own values scale exactly, so its
    // scene is the same; an instance of a variable font keeps its units,
    // whose deltas would round otherwise.
    scale_ = choice.scale;
    if (scale_ == 0) {
        scale_ = font_->unitsPerEm;
        const bool instance = choice.variations != nullptr || named_instance > 0;
        if (!instance && scale_ != 0 && scale_ <= 1024) {
            while (scale_ < 16384) scale_ *= 2;
        }
    }
    index_ = static_cast<unsigned>(index);
    if (copy_tables) {
        harfbuzz_.emplace(font_, scale_);
    } else {
        const ByteRange file = font_bytes(data, 0, font_data_size(data));
        harfbuzz_.emplace(font_, file.data, file.size, static_cast<unsigned>(index), scale_);
    }
    // A face HarfBuzz could not make, or whose glyphs it could not count
    // (the reader found some), for want of memory.
    if (!harfbuzz_->made() ||
        (font_->numGlyphs > 0 && hb_face_get_glyph_count(hb_font_get_face(harfbuzz_->font())) == 0)) {
        return Failure::out_of_memory();
    }
    if (choice.variations == nullptr && named_instance > 0) harfbuzz_->set_named_instance(named_instance - 1);
    std::string error;
    if (choice.variations != nullptr && !harfbuzz_->set_variations(*choice.variations, error)) {
        return Failure::refused("--variations: " + error);
    }
    OutlineSource source;
    if (!find_outline_source(font_, harfbuzz_->varied(), source)) {
        return Failure::failed("'" + path + "' has no outlines to draw: no glyf, CFF or CFF2 table");
    }
    if (source == OutlineSource::kDrawnWithoutGlyf) harfbuzz_->draw_without_glyf();
    // HarfBuzz reads Unicode and symbol maps; a Macintosh one needs the
    // text in its encoding.
    MacintoshCmap macintosh{};
    if (find_macintosh_cmap(font_, macintosh)) {
        harfbuzz_->map_characters_with(macintosh_.emplace(macintosh));
    }
    // A fallback font drawn in the first font's units: its advances are
    // fractions of them, kept as such along a run.
    size_ = choice.size;
    if (size_ != 1) {
        harfbuzz_->shape_finely(size_);
    } else if (choice.listed && scale_ != font_->unitsPerEm) {
        harfbuzz_->shape_finely();
    }
    outlines_.emplace(font_, *harfbuzz_, source, scale_, size_, choice.slant, choice.embolden);
    return std::nullopt;
}

FaceExtents TextFace::extents() const {
    hb_font_extents_t extents{};
    hb_font_get_extents_for_direction(harfbuzz_->shaping_font(), HB_DIRECTION_LTR, &extents);
    const double unit = static_cast<double>(1 << harfbuzz_->position_shift());
    return {extents.ascender / unit, extents.descender / unit, extents.line_gap / unit};
}

int32_t TextFace::line_advance(bool vertical) const {
    // From hhea (or OS/2) for horizontal lines, vhea for vertical ones;
    // HarfBuzz makes them up for a font that lacks the table. Metrics that
    // give no room at all (a vhea of zeros, as some CJK fonts have) give
    // one em.
    hb_font_extents_t extents{};
    hb_font_get_extents_for_direction(harfbuzz_->font(), vertical ? HB_DIRECTION_TTB : HB_DIRECTION_LTR, &extents);
    const int64_t advance = int64_t{extents.ascender} - extents.descender + extents.line_gap;
    if (advance == 0) return scale_;
    return static_cast<int32_t>(advance < 0 ? -advance : advance);
}
