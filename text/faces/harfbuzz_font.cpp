#include "text/faces/harfbuzz_font.h"

#include <cmath>
#include <dlfcn.h>
#include <sys/mman.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <new>
#include <vector>

#include <graphite2/Font.h>
#include <hb-ot.h>

#include "base/memory_pages.h"
#include "font/face.h"
#include "font/font_data.h"
#include "text/faces/setting_list.h"
#include "base/memory_shortage.h"

namespace {

std::string tag_text(hb_tag_t tag) {
    char text[5] = {};
    hb_tag_to_string(tag, text);
    return text;
}

// One call of draw(): the drawing, and whether memory ran out in it. No
// exception may cross HarfBuzz, which is built without them: a failure is
// noted and the rest of the glyph skipped, and draw() throws once HarfBuzz
// has returned.
struct DrawingCall {
    OutlineDrawing& drawing;
    bool out_of_memory = false;
};

template <typename Step>
void step(void* data, Step draw_step) {
    auto& call = *static_cast<DrawingCall*>(data);
    if (call.out_of_memory) return;
    try {
        draw_step(call.drawing);
    } catch (const std::bad_alloc&) {
        call.out_of_memory = true;
    }
}

void move_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
    step(data, [&](OutlineDrawing& d) { d.move_to(x, y); });
}
void line_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
    step(data, [&](OutlineDrawing& d) { d.line_to(x, y); });
}
void quadratic_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
    step(data, [&](OutlineDrawing& d) { d.quadratic_to(cx, cy, x, y); });
}
void cubic_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x,
              float y, void*) {
    step(data, [&](OutlineDrawing& d) { d.cubic_to(c1x, c1y, c2x, c2y, x, y); });
}
void close_path(hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) {
    step(data, [&](OutlineDrawing& d) { d.close_path(); });
}

hb_draw_funcs_t* make_draw_funcs() {
    hb_draw_funcs_t* funcs = hb_draw_funcs_create();
    // HarfBuzz's empty object, made immutable, when memory ran out.
    if (hb_draw_funcs_is_immutable(funcs)) return nullptr;
    hb_draw_funcs_set_move_to_func(funcs, move_to, nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(funcs, line_to, nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(funcs, quadratic_to, nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(funcs, cubic_to, nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(funcs, close_path, nullptr, nullptr);
    hb_draw_funcs_make_immutable(funcs);
    return funcs;
}

// The memory of one table's copy (fresh pages, base/memory_pages.h).
struct TableCopy {
    FreshPages pages;

    static void release(void* user_data) { delete static_cast<TableCopy*>(user_data); }
};

// Where the face's directory, as the reader read it (every table within
// the file), puts table `tag`; false where it has none.
bool find_table_tagged(const HarfBuzzFont::TableSource& source, hb_tag_t tag, TableRecord& table) {
    const char name[4] = {static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8),
                          static_cast<char>(tag)};
    return find_table(source.font, name, table);
}

// Table `tag` of the face, copied from the file as the reader finds it
// (the directory as read once, every byte through its bounds). HarfBuzz
// may ask from the shaping thread: only the file is read, and the
// directory, which nothing changes during the run. A copy that cannot be
// made for want of memory is noted, and HarfBuzz given no table.
hb_blob_t* copied_table(hb_face_t*, hb_tag_t tag, void* user_data) {
    auto& source = *static_cast<HarfBuzzFont::TableSource*>(user_data);
    TableRecord table;
    if (!find_table_tagged(source, tag, table)) return hb_blob_get_empty();
    TableCopy* copy = new (std::nothrow) TableCopy;
    if (copy == nullptr || !copy->pages.allocate(table.length)) {
        delete copy;
        source.lost.store(true, std::memory_order_relaxed);
        return hb_blob_get_empty();
    }
    if (!copy_font_bytes(source.font->data, table.offset, table.length, copy->pages.bytes())) {
        TableCopy::release(copy);  // the file shrank under the run: as if the table were not there
        return hb_blob_get_empty();
    }
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(copy->pages.bytes()), table.length,
                                     HB_MEMORY_MODE_WRITABLE, copy, TableCopy::release);
    if (hb_blob_get_length(blob) != table.length) source.lost.store(true, std::memory_order_relaxed);
    return blob;
}

// Table `tag` of the face, in place in the file's bytes, where the
// directory as the reader read it puts it (HarfBuzz would find the same).
// HarfBuzz's own lookup gives an empty table where it cannot make the
// table's blob and says nothing; here that is noted as a lost table.
hb_blob_t* table_in_place(hb_face_t*, hb_tag_t tag, void* user_data) {
    auto& source = *static_cast<HarfBuzzFont::TableSource*>(user_data);
    TableRecord table;
    if (!find_table_tagged(source, tag, table)) return hb_blob_get_empty();
    hb_blob_t* blob = hb_blob_create_sub_blob(source.file, table.offset, table.length);
    if (hb_blob_get_length(blob) != table.length) source.lost.store(true, std::memory_order_relaxed);
    return blob;
}

// The tables Graphite asks of a face while it reads it, kept until it is
// done.
struct GraphiteTables {
    hb_face_t* face;
    hb_blob_t* blobs[32] = {};
    unsigned count = 0;
};

const void* graphite_table(const void* handle, unsigned int tag, std::size_t* length) {
    auto& tables = *static_cast<GraphiteTables*>(const_cast<void*>(handle));
    *length = 0;
    if (tables.count == std::size(tables.blobs)) return nullptr;
    hb_blob_t* blob = hb_face_reference_table(tables.face, tag);
    tables.blobs[tables.count++] = blob;
    unsigned bytes = 0;
    const char* data = hb_blob_get_data(blob, &bytes);
    *length = bytes;
    return data;
}

// Whether Graphite reads `face` as HarfBuzz would ask it to (all glyphs
// loaded at once); true where HarfBuzz has no Graphite to ask.
bool graphite_reads(hb_face_t* face) {
    void* library = dlopen("libgraphite2.so.3", RTLD_NOW | RTLD_NOLOAD);  // loaded with HarfBuzz, or not there
    if (library == nullptr) return true;
    const auto make = reinterpret_cast<decltype(&gr_make_face_with_ops)>(dlsym(library, "gr_make_face_with_ops"));
    const auto destroy = reinterpret_cast<decltype(&gr_face_destroy)>(dlsym(library, "gr_face_destroy"));
    bool reads = true;
    if (make != nullptr && destroy != nullptr) {
        GraphiteTables tables{face};
        const gr_face_ops ops{sizeof(gr_face_ops), graphite_table, nullptr};
        gr_face* read = make(&tables, &ops, gr_face_preloadAll);
        reads = read != nullptr;
        if (read != nullptr) destroy(read);
        for (unsigned i = 0; i < tables.count; ++i) hb_blob_destroy(tables.blobs[i]);
    }
    dlclose(library);
    return reads;
}

// The shapers for `face`: all HarfBuzz has, but Graphite for a face with
// Graphite tables that Graphite cannot read. HarfBuzz then shapes it with
// its OpenType shaper, as it would; but it asks Graphite again at every
// run, and each time keeps the tables it handed over (some 300 bytes a
// line, without end, on a malformed font). Graphite is asked once, here,
// by zelk, which gives its tables back.
const char* const* shapers_for(hb_face_t* face, const HarfBuzzFont::TableSource& source) {
    static const char* const kWithoutGraphite[] = {"ot", "fallback", nullptr};
    TableRecord table;
    if (!find_table_tagged(source, HB_TAG('S', 'i', 'l', 'f'), table)) return nullptr;
    return graphite_reads(face) ? nullptr : kWithoutGraphite;
}

}  // namespace

HarfBuzzFont::HarfBuzzFont(const FontEntry* font, const uint8_t* data, std::size_t size, unsigned index,
                           uint16_t unitsPerEm)
    : size_(size) {
    blob_ = hb_blob_create(reinterpret_cast<const char*>(data), static_cast<unsigned>(size), HB_MEMORY_MODE_READONLY,
                           nullptr, nullptr);
    tables_.font = font;
    tables_.file = blob_;
    face_ = hb_face_create_for_tables(table_in_place, &tables_, nullptr);
    hb_face_set_index(face_, index);
    font_ = hb_font_create(face_);
    hb_font_set_scale(font_, unitsPerEm, unitsPerEm);
    shapers_ = shapers_for(face_, tables_);
    draw_funcs_ = make_draw_funcs();
}

HarfBuzzFont::HarfBuzzFont(const FontEntry* font, uint16_t unitsPerEm) {
    tables_.font = font;
    blob_ = hb_blob_get_empty();
    face_ = hb_face_create_for_tables(copied_table, &tables_, nullptr);
    font_ = hb_font_create(face_);
    hb_font_set_scale(font_, unitsPerEm, unitsPerEm);
    shapers_ = shapers_for(face_, tables_);
    draw_funcs_ = make_draw_funcs();
}

HarfBuzzFont::~HarfBuzzFont() {
    hb_font_destroy(shaping_font_);
    hb_font_destroy(drawing_font_);
    hb_face_destroy(drawing_face_);
    hb_draw_funcs_destroy(draw_funcs_);
    hb_font_destroy(font_);
    hb_face_destroy(face_);
    hb_blob_destroy(blob_);
}

bool HarfBuzzFont::made() const {
    // HarfBuzz's Unicode properties are made once, at the first ask, and
    // are its empty ones for the whole run when they could not be made:
    // marks would be taken for letters. Asked here, where a failure can
    // still end the run before anything is drawn.
    return hb_unicode_funcs_get_default() != hb_unicode_funcs_get_empty() && face_ != hb_face_get_empty() &&
           font_ != hb_font_get_empty() && draw_funcs_ != nullptr &&
           (tables_.file == nullptr || size_ == 0 || blob_ != hb_blob_get_empty()) && !lost();
}

void HarfBuzzFont::set_named_instance(unsigned instance) {
    if (!hb_ot_var_has_data(face_) || instance >= hb_ot_var_get_named_instance_count(face_)) return;
    hb_font_set_var_named_instance(font_, instance);
    varied_ = true;
}

bool HarfBuzzFont::set_variations(const std::string& list, std::string& error) {
    if (!hb_ot_var_has_data(face_)) {
        error = "the font has no variations";
        return false;
    }
    std::vector<hb_variation_t> settings;
    const bool read = for_each_setting(list, "axis setting", error, [&](const std::string& item) {
        hb_variation_t variation;
        if (!hb_variation_from_string(item.data(), static_cast<int>(item.size()), &variation)) {
            error = "'" + item + "' is not an axis setting (such as wght=700)";
            return false;
        }
        hb_ot_var_axis_info_t axis;
        if (!hb_ot_var_find_axis_info(face_, variation.tag, &axis)) {
            std::string axes;
            unsigned count = 16;
            hb_ot_var_axis_info_t all[16];
            hb_ot_var_get_axis_infos(face_, 0, &count, all);
            for (unsigned i = 0; i < count; ++i) axes += (i ? ", " : "") + tag_text(all[i].tag);
            error = "the font has no axis '" + tag_text(variation.tag) + "' (its axes: " + axes + ")";
            return false;
        }
        settings.push_back(variation);
        return true;
    });
    if (!read) return false;
    hb_font_set_variations(font_, settings.data(), static_cast<unsigned>(settings.size()));
    varied_ = true;
    return true;
}

void HarfBuzzFont::draw(uint32_t glyph, OutlineDrawing& drawing) const {
    DrawingCall call{drawing};
    hb_font_get_glyph_shape(drawing_font_ != nullptr ? drawing_font_ : font_, glyph, draw_funcs_, &call);
    if (call.out_of_memory || lost() || memory_ran_short()) throw std::bad_alloc();
}

namespace {

// The tables of the face in `user_data`, but for glyf and loca.
hb_blob_t* table_but_glyf(hb_face_t*, hb_tag_t tag, void* user_data) {
    if (tag == HB_TAG('g', 'l', 'y', 'f') || tag == HB_TAG('l', 'o', 'c', 'a')) return hb_blob_get_empty();
    return hb_face_reference_table(static_cast<hb_face_t*>(user_data), tag);
}

hb_bool_t nominal_glyph(hb_font_t*, void* map, hb_codepoint_t code_point, hb_codepoint_t* glyph, void*) {
    *glyph = static_cast<const CharacterMap*>(map)->glyph(code_point);
    return *glyph != 0;
}

}  // namespace

void HarfBuzzFont::map_characters_with(const CharacterMap& map) {
    // A font over this one that answers only the character map: its scale,
    // instance and every other answer are its parent's.
    hb_font_t* mapped = hb_font_create_sub_font(font_);
    hb_font_funcs_t* funcs = hb_font_funcs_create();
    hb_font_funcs_set_nominal_glyph_func(funcs, nominal_glyph, nullptr, nullptr);
    hb_font_funcs_make_immutable(funcs);
    hb_font_set_funcs(mapped, funcs, const_cast<CharacterMap*>(&map), nullptr);
    // HarfBuzz's empty font or functions in place of ones it could not
    // make: the text would be mapped as Unicode.
    if (mapped == hb_font_get_empty() || funcs == hb_font_funcs_get_empty()) {
        tables_.lost.store(true, std::memory_order_relaxed);
    }
    hb_font_funcs_destroy(funcs);
    hb_font_destroy(font_);  // the new font keeps its parent
    font_ = mapped;
    mapped_ = true;
}

void HarfBuzzFont::shape_finely(double size) {
    if (shaping_font_ != nullptr || (mapped_ && size == 1)) return;
    // A font of its own over the same face and instance, its advances and
    // adjustments read from the tables at the finer scale (a sub-font
    // would scale its parent's, already rounded); one whose characters
    // zelk maps keeps its parent's functions, scaled.
    hb_font_t* fine = hb_font_create_sub_font(font_);
    if (fine == hb_font_get_empty()) {
        tables_.lost.store(true, std::memory_order_relaxed);
        return;
    }
    int x_scale;
    int y_scale;
    hb_font_get_scale(font_, &x_scale, &y_scale);
    const double times = size * (1 << kFineShift);
    hb_font_set_scale(fine, static_cast<int>(std::lround(x_scale * times)), static_cast<int>(std::lround(y_scale * times)));
    if (!mapped_) hb_ot_font_set_funcs(fine);
    shaping_font_ = fine;
}

void HarfBuzzFont::draw_without_glyf() {
    if (drawing_font_ != nullptr) return;
    drawing_face_ = hb_face_create_for_tables(table_but_glyf, face_, nullptr);
    drawing_font_ = hb_font_create(drawing_face_);
    int x_scale;
    int y_scale;
    hb_font_get_scale(font_, &x_scale, &y_scale);
    hb_font_set_scale(drawing_font_, x_scale, y_scale);
    if (drawing_face_ == hb_face_get_empty() || drawing_font_ == hb_font_get_empty()) {
        tables_.lost.store(true, std::memory_order_relaxed);
    }
    unsigned length = 0;
    const int* coords = hb_font_get_var_coords_normalized(font_, &length);
    if (length > 0) hb_font_set_var_coords_normalized(drawing_font_, coords, length);
}
