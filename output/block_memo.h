// The run's one cache: each glyph's formatted block, kept for every further
// place it stands. Both modes use it, from the layout that knows the
// string: the default mode keys it by character code, text mode by glyph
// index and vertical offset. A key's first occurrence fetches and formats
// the glyph; every other occurrence only writes the x values.
//
// The reader's glyph list (font/glyph_cache.cpp) is not a second cache for
// the layout: it owns the decoded glyphs, and the layout asks it once per
// character code. The memo also remembers a key whose glyph has no outline,
// so that a hostile glyph that is costly to reject is rejected once.
#ifndef ZELK_OUTPUT_BLOCK_MEMO_H
#define ZELK_OUTPUT_BLOCK_MEMO_H

#include <cstdint>
#include <deque>
#include <vector>

#include "output/glyph_writer.h"

// `Extra` is what the caller keeps beside a block (the default mode: the
// glyph's placement and the messages its lookup repeats).
template <typename Extra>
class BlockMemo {
public:
    struct Entry {
        bool drawn = false;  // false: the glyph has no outline and no block
        GlyphText block;
        Extra extra{};
    };

    // The entry of `key`, or null.
    Entry* find(uint64_t key) {
        if (slots_.empty()) return nullptr;
        for (std::size_t i = slot_of(key);; i = (i + 1) & mask()) {
            const Slot& slot = slots_[i];
            if (slot.entry == nullptr) return nullptr;
            if (slot.key == key) return slot.entry;
        }
    }

    // A new entry for `key`, which has none yet; it stays where it is for
    // the memo's life.
    Entry& add(uint64_t key) {
        if (2 * (entries_.size() + 1) > slots_.size()) grow();
        entries_.emplace_back();
        Entry* entry = &entries_.back();
        insert(key, entry);
        return *entry;
    }

    // The entry's block, from `outline` (with every y moved by y_offset).
    void draw(Entry& entry, const OutlineView& outline) {
        entry.block = formatter_.format(outline);
        entry.drawn = true;
    }
    void draw(Entry& entry, const OutlineView& outline, float y_offset) {
        entry.block = formatter_.format(outline, y_offset);
        entry.drawn = true;
    }

private:
    struct Slot {
        uint64_t key = 0;
        Entry* entry = nullptr;
    };

    std::size_t mask() const { return slots_.size() - 1; }
    std::size_t slot_of(uint64_t key) const {
        // Fibonacci hashing: the top bits of the product, spread over the
        // table (which keeps a power of two of slots).
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> shift_);
    }
    void insert(uint64_t key, Entry* entry) {
        std::size_t i = slot_of(key);
        while (slots_[i].entry != nullptr) i = (i + 1) & mask();
        slots_[i] = {key, entry};
    }
    void grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 64 : 2 * old.size(), Slot{});
        shift_ = 64;
        for (std::size_t n = slots_.size(); n > 1; n >>= 1) --shift_;
        for (const Slot& slot : old) {
            if (slot.entry != nullptr) insert(slot.key, slot.entry);
        }
    }

    std::vector<Slot> slots_;
    unsigned shift_ = 64;
    std::deque<Entry> entries_;
    BlockFormatter formatter_;
};

#endif
