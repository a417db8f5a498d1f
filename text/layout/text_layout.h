// Text mode's layout: shaped runs placed where HarfBuzz puts them, line
// after line.
#ifndef ZELK_TEXT_LAYOUT_TEXT_LAYOUT_H
#define ZELK_TEXT_LAYOUT_TEXT_LAYOUT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "contours/overlap_merger.h"
#include "output/block_memo.h"
#include "text/layout/line_decorations.h"
#include "text/markup/paragraph_styles.h"
#include "text/paragraph/paragraph.h"
#include "text/shaping/line_shaper.h"
#include "text/shaping/shaped_text.h"

class FaceSet;
class Scene;


class TextLayout {
public:
    // Lines run along x (`vertical` false: left to right, whatever the
    // direction of their runs) or along y (true: down for ttb, up for
    // btt). char_offset (em units) is added along the line after every
    // cluster; `line_advance` (font units) is how far the next line stands
    // from this one: below it, or left of it for vertical lines. Positions
    // come in the first face's units; each glyph is drawn from its face.
    // Each glyph's contours are merged where they overlap
    // (contours/overlap_merger.h), unless `keep_overlaps`.
    // A marked-up text's glyphs are drawn in the style `styles` gives
    // their clusters (the paragraph being set's): their colour is said in
    // their blocks' comments ("Colour: '#rrggbb'", "#rrggbbaa" where it is
    // not opaque).
    TextLayout(Scene& scene, FaceSet& faces, bool vertical, bool upwards, float char_offset, int32_t line_advance,
               const Paragraph& paragraph = {}, bool keep_overlaps = false, const ParagraphStyles* styles = nullptr);

    // A line begins: the pen at its start, the first line at 0 and each
    // further one a line further on. Between two lines that the first face
    // alone draws, that is `line_advance`; where another face draws on
    // either, the line before's lowest descender and the first face's gap
    // above this line's highest ascender; either times the line spacing.
    // A line of a paragraph in a box starts where its alignment puts it:
    // at the box's left edge, its centre or its right edge less its width
    // (left and right exchanged for a right-to-left paragraph, whose
    // trailing white space stands left of it), or, justified, at its start
    // with room added at its spaces, but for a paragraph's last line.
    //
    // False where the line's place would pass what a place in font units
    // holds (lines stacked far enough, at line spacings and font metrics
    // far past any real text's): the line is refused, and its runs are not
    // placed, until the next line begins.
    bool begin_line(const LineMetrics& metrics);
    // The last line begun was refused.
    bool line_refused() const { return refused_; }
    // The last line's underlines and strikethroughs drawn: after its last
    // run, before the scene is finished.
    void finish() { decorations_.end_line(); }

    // Places the glyphs of the run that holds bytes [start, end) of `line`,
    // drawn by face `face`, after the runs placed on the line before it:
    // one block per glyph with an outline, labelled with the UTF-8 text of
    // its cluster (within the run) and, for a face other than the first,
    // the face it comes from, at the pen + the glyph's offsets. The pen
    // moves by each glyph's advance.
    void place_run(std::string_view line, std::size_t start, std::size_t end, const ShapedGlyphs& glyphs,
                   unsigned face, int32_t raise = 0);

    // What the memo keeps of a glyph beside its block: its template, to
    // format the block's y values again at another height, and the height
    // they are formatted for (the float's bits: -0 prints otherwise than 0).
    struct Kept {
        BlockTemplate block;
        uint32_t height = 0;
        // Its contours overlap, and the merge could not take them within
        // its bounds: drawn as the font has them, and its blocks say so.
        bool overlaps_kept = false;

        // What its template holds, for the memo's budget.
        std::size_t held_memory() const;
    };

private:
    // next_start_ for the clusters of the run that holds bytes [start, end).
    void find_cluster_ends(std::size_t start, std::size_t end, const ShapedGlyphs& glyphs);
    // The block of `glyph` standing at height `y`, from the memo (its y
    // values formatted again when it stood at another height), or decoded,
    // formatted and kept there; not drawn when the glyph has no outline.
    const BlockMemo<Kept>::Entry& block_of(unsigned face, uint32_t glyph, float y);
    // The style of the glyph whose cluster begins at byte `byte` of the
    // line (the stretch it is in kept: the next glyph's is mostly the same),
    // and its colour as its comment says it, null where it is the scene's
    // own.
    const TextStyle& style_of(std::size_t byte) {
        if (stretch_style_ != nullptr && byte >= stretch_from_ && byte < stretch_to_) return *stretch_style_;
        return find_style(byte);
    }
    const char* colour_of(std::size_t byte) {
        style_of(byte);
        return colour_[0] != '\0' ? colour_ : nullptr;
    }
    // style_of for a byte of another stretch than the one kept.
    const TextStyle& find_style(std::size_t byte);
    // A face's underline and strikeout, in em at its size.
    struct FaceLines {
        bool known = false;
        double underline_position = 0;
        double underline_thickness = 0;
        double strikeout_position = 0;
        double strikeout_thickness = 0;
    };
    const FaceLines& lines_of(unsigned face);
    // What glyph `glyph` of face `face` inks, in em from its origin: its
    // left, right and bottom; false where it draws nothing. `slanted`: the
    // face is slanted by zelk (a synthetic oblique).
    bool ink_of(unsigned face, uint32_t glyph, bool slanted, double& left, double& right, double& bottom);
    // What a glyph's comment says after its label: its face (other than
    // the first), its colour (that of the stretch style_of found last,
    // `coloured`) and whether its overlaps were kept. Made again only when
    // one of them changes: the glyphs of a word share them.
    std::string_view notes_of(unsigned face, const char* colour, bool overlaps_kept);

    Scene& scene_;
    FaceSet& faces_;
    const ParagraphStyles* styles_;
    // The stretch of the line style_of found last, and its colour
    // ("#rrggbbaa"; empty: the scene's own).
    const TextStyle* stretch_style_ = nullptr;
    uint64_t stretch_generation_ = 0;
    std::size_t stretch_from_ = 0;
    std::size_t stretch_to_ = 0;
    char colour_[12] = {};
    LineDecorations decorations_;
    std::vector<FaceLines> face_lines_;
    double units_;
    bool vertical_;
    bool upwards_;
    double char_offset_;
    int64_t line_advance_;
    // Where the pen stands: the line's origin and the pen along it in whole
    // font units, and the clusters it has passed on the line. A glyph's
    // place is converted to em once, from these, so that it does not drift
    // however long the line.
    int64_t line_x_ = 0;
    int64_t line_y_ = 0;
    int64_t pen_x_ = 0;
    int64_t pen_y_ = 0;
    int64_t clusters_ = 0;
    std::size_t lines_ = 0;  // begun
    bool refused_ = false;   // the last line begun
    double spaced_ = 0;      // a wrapped paragraph's baselines: the sum of their steps, unrounded
    Paragraph box_;
    double space_extra_ = 0;      // room added at the spaces of the line, justified, per unit of their advance
    double space_passed_ = 0;     // the advance of the spaces passed on the line, as HarfBuzz gave it
    double cluster_extra_ = 0;    // room added between the clusters of a justified line without spaces
    uint64_t clusters_passed_ = 0;  // with a width, on the line
    LineMetrics previous_;   // of the line before
    BlockMemo<Kept> memo_;
    bool keep_overlaps_;
    OverlapMerger merger_;
    std::vector<uint32_t> next_start_;
    std::vector<bool> is_start_;
    std::string cut_;  // a label cut short
    // The notes notes_of made last, and what they say.
    std::string notes_;
    unsigned notes_face_ = 0;
    char notes_colour_[12] = {};  // empty: none
    bool notes_overlaps_ = false;
    bool notes_made_ = false;
    std::vector<std::string> face_notes_;  // "' Face N of 'PATH", per face
};

#endif
