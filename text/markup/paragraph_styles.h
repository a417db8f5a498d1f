// The styles of the paragraph being set, for the rooms that set it: the
// itemizer cuts its runs where the face or size changes, the shaper shapes
// each in its size, language and features, the layout draws each glyph in
// its colour and lines. Made from the marked text (text/markup/markup.h)
// for each paragraph in turn; a run without markup has none.
#ifndef ZELK_TEXT_MARKUP_PARAGRAPH_STYLES_H
#define ZELK_TEXT_MARKUP_PARAGRAPH_STYLES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "text/markup/markup.h"
#include "text/markup/text_style.h"

class ParagraphStyles {
public:
    // Whether the run's text is marked up.
    bool styled() const { return styles_ != nullptr; }

    // The paragraph of bytes [start, start + length) of `marked`'s text
    // (which must outlive its use) is the one being set.
    void set(const MarkedText& marked, std::size_t start, std::size_t length) {
        styles_ = &marked.styles;
        serial_ = marked.serial;
        length_ = length;
        ++generation_;
        ranges_.clear();
        const auto after = std::upper_bound(marked.ranges.begin(), marked.ranges.end(), start,
                                            [](std::size_t byte, const StyledRange& r) { return byte < r.start; });
        auto first = after == marked.ranges.begin() ? after : after - 1;
        for (auto r = first; r != marked.ranges.end() && r->start < start + length; ++r) {
            const std::size_t from = r->start > start ? r->start - start : 0;
            ranges_.push_back({static_cast<uint32_t>(from), r->style});
        }
        if (ranges_.empty()) ranges_.push_back({0, 0});
        decorated_ = false;
        for (const StyledRange& r : ranges_) {
            const TextStyle& style = (*styles_)[r.style];
            decorated_ = decorated_ || style.underline != TextStyle::kNoLine || style.strikethrough;
        }
    }

    // Counts the paragraphs set: what was found of one is not another's.
    uint64_t generation() const { return generation_; }
    // The markup its styles come from (MarkedText::serial): what was found
    // of a style holds while it is the same.
    uint64_t serial() const { return serial_; }

    // Whether a stretch of the paragraph is underlined or struck through.
    bool decorated() const { return decorated_; }

    // The style of byte `byte`, and the bytes [from, to) of its stretch.
    const TextStyle& stretch_at(std::size_t byte, std::size_t& from, std::size_t& to) const {
        const auto r = range_at(byte);
        from = r->start;
        to = r + 1 == ranges_.end() ? SIZE_MAX : (r + 1)->start;
        return style(r->style);
    }

    // The style of byte `byte` of the paragraph, and where the stretch it
    // is in ends (bytes of the paragraph; SIZE_MAX: at its end).
    uint32_t style_at(std::size_t byte) const { return range_at(byte)->style; }
    std::size_t stretch_end(std::size_t byte) const {
        const auto next = range_at(byte) + 1;
        return next == ranges_.end() ? SIZE_MAX : next->start;
    }
    const TextStyle& style(uint32_t index) const { return (*styles_)[index]; }
    const TextStyle& at(std::size_t byte) const { return style(style_at(byte)); }
    // Whether bytes `a` and `b` of the paragraph are shaped alike (a byte
    // past its end is shaped like none).
    bool shaped_alike_at(std::size_t a, std::size_t b) const {
        return a < length_ && b < length_ && shaped_alike(at(a), at(b));
    }
    // Where the stretch of text shaped alike that holds byte `byte` begins.
    std::size_t alike_start(std::size_t byte) const {
        auto r = range_at(byte);
        while (r != ranges_.begin() && shaped_alike(style((r - 1)->style), style(r->style))) --r;
        return r->start;
    }
    // The stretches of the paragraph: from byte 0, in order.
    const std::vector<StyledRange>& ranges() const { return ranges_; }

private:
    std::vector<StyledRange>::const_iterator range_at(std::size_t byte) const {
        const auto after = std::upper_bound(ranges_.begin(), ranges_.end(), byte,
                                            [](std::size_t b, const StyledRange& r) { return b < r.start; });
        return after == ranges_.begin() ? after : after - 1;
    }

    const std::vector<TextStyle>* styles_ = nullptr;
    std::size_t length_ = 0;
    bool decorated_ = false;
    uint64_t generation_ = 0;
    uint64_t serial_ = 0;
    std::vector<StyledRange> ranges_;
};

#endif
