// The run's one cache of formatted blocks, kept for every further place a
// glyph stands. Both modes use it, from the layout that knows the string:
// the default mode keys it by character code, text mode by glyph index and
// vertical offset. A key's first occurrence fetches and formats the glyph;
// every other occurrence only writes the x values.
//
// The memo holds at most a fixed budget of memory: when a new block would
// pass it, the blocks used longest ago go (least recently used out), and a
// key that comes again after its block went is fetched and formatted
// again, to the same bytes. Real text keeps every block well within the
// budget; a hostile font whose every glyph is 65,535 points long costs the
// budget and one block, not a block per glyph.
//
// The memo also remembers a key whose glyph has no outline, so that a
// hostile glyph that is costly to reject is rejected once (while the key
// stays in the memo).
#ifndef ZELK_OUTPUT_BLOCK_MEMO_H
#define ZELK_OUTPUT_BLOCK_MEMO_H

#include <cstdint>
#include <deque>
#include <vector>

#include "output/glyph_writer.h"

// A few megabytes: thousands of ordinary glyphs' blocks (a Latin glyph's
// block takes about two kilobytes, a CJK glyph's five).
constexpr std::size_t kBlockMemoBudget = std::size_t{8} << 20;

// `Extra` is what the caller keeps beside a block (the default mode: the
// glyph's placement and the messages its lookup repeats).
template <typename Extra>
class BlockMemo {
public:
    struct Entry {
        bool drawn = false;  // false: the glyph has no outline and no block
        GlyphText block;
        Extra extra{};

    private:
        friend class BlockMemo;
        uint64_t key = 0;
        std::size_t cost = 0;
        Entry* newer = nullptr;  // the list of entries, most recently used first
        Entry* older = nullptr;
    };

    explicit BlockMemo(std::size_t budget = kBlockMemoBudget) : budget_(budget) {}
    BlockMemo(const BlockMemo&) = delete;
    BlockMemo& operator=(const BlockMemo&) = delete;

    // The entry of `key`, or null; a found entry is now the most recently
    // used.
    Entry* find(uint64_t key) {
        if (slots_.empty()) return nullptr;
        for (std::size_t i = slot_of(key);; i = (i + 1) & mask()) {
            Entry* entry = slots_[i];
            if (entry == nullptr) return nullptr;
            if (entry->key == key) {
                if (entry != newest_) {
                    unlink(entry);
                    push_newest(entry);
                }
                return entry;
            }
        }
    }

    // A new entry for `key`, which has none yet. It stays where it is until
    // the memo makes room for another entry's block; the caller uses it
    // before it asks for another.
    Entry& add(uint64_t key) {
        if (2 * (count_ + 1) > slots_.size()) grow();
        Entry* entry;
        if (!free_.empty()) {
            entry = free_.back();
            free_.pop_back();
        } else {
            entries_.emplace_back();
            entry = &entries_.back();
        }
        entry->key = key;
        entry->cost = kEntryCost;
        insert(entry);
        ++count_;
        push_newest(entry);
        used_ += entry->cost;
        make_room(entry);
        return *entry;
    }

    // The entry's block, from `outline` (with every y moved by y_offset).
    void draw(Entry& entry, const OutlineView& outline) { set_block(entry, formatter_.format(outline)); }
    void draw(Entry& entry, const OutlineView& outline, float y_offset) {
        set_block(entry, formatter_.format(outline, y_offset));
    }

private:
    // What an entry costs beside its block: the entry and its two slots.
    static constexpr std::size_t kEntryCost = sizeof(Entry) + 2 * sizeof(Entry*);

    void set_block(Entry& entry, GlyphText&& block) {
        entry.block = std::move(block);
        entry.drawn = true;
        const GlyphText& b = entry.block;
        const std::size_t cost = kEntryCost + b.literal.capacity() + sizeof(uint32_t) * b.piece_end.capacity() +
                                 sizeof(float) * b.x.capacity();
        used_ += cost - entry.cost;
        entry.cost = cost;
        make_room(&entry);
    }

    // Drops the entries used longest ago until the memo is within its
    // budget again, or `keep` is all it holds.
    void make_room(Entry* keep) {
        while (used_ > budget_ && oldest_ != keep) evict(oldest_);
    }

    void evict(Entry* entry) {
        erase(entry);
        unlink(entry);
        used_ -= entry->cost;
        --count_;
        entry->drawn = false;
        entry->block = GlyphText{};
        entry->extra = Extra{};
        free_.push_back(entry);
    }

    void push_newest(Entry* entry) {
        entry->newer = nullptr;
        entry->older = newest_;
        if (newest_ != nullptr) newest_->newer = entry;
        newest_ = entry;
        if (oldest_ == nullptr) oldest_ = entry;
    }
    void unlink(Entry* entry) {
        (entry->newer != nullptr ? entry->newer->older : newest_) = entry->older;
        (entry->older != nullptr ? entry->older->newer : oldest_) = entry->newer;
        entry->newer = entry->older = nullptr;
    }

    std::size_t mask() const { return slots_.size() - 1; }
    std::size_t slot_of(uint64_t key) const {
        // Fibonacci hashing: the top bits of the product, spread over the
        // table (which keeps a power of two of slots).
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> shift_);
    }
    void insert(Entry* entry) {
        std::size_t i = slot_of(entry->key);
        while (slots_[i] != nullptr) i = (i + 1) & mask();
        slots_[i] = entry;
    }
    // Linear probing's deletion: the entries behind the freed slot that
    // would no longer be found are moved back into it.
    void erase(Entry* entry) {
        std::size_t hole = slot_of(entry->key);
        while (slots_[hole] != entry) hole = (hole + 1) & mask();
        for (std::size_t i = (hole + 1) & mask(); slots_[i] != nullptr; i = (i + 1) & mask()) {
            const std::size_t home = slot_of(slots_[i]->key);
            // Movable when its home is not in the cyclic range (hole, i].
            if (((i - home) & mask()) >= ((i - hole) & mask())) {
                slots_[hole] = slots_[i];
                hole = i;
            }
        }
        slots_[hole] = nullptr;
    }
    void grow() {
        std::vector<Entry*> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 64 : 2 * old.size(), nullptr);
        shift_ = 64;
        for (std::size_t n = slots_.size(); n > 1; n >>= 1) --shift_;
        for (Entry* entry : old) {
            if (entry != nullptr) insert(entry);
        }
    }

    std::size_t budget_;
    std::size_t used_ = 0;
    std::size_t count_ = 0;
    std::vector<Entry*> slots_;
    unsigned shift_ = 64;
    std::deque<Entry> entries_;
    std::vector<Entry*> free_;  // entries evicted, for reuse
    Entry* newest_ = nullptr;
    Entry* oldest_ = nullptr;
    BlockFormatter formatter_;
};

#endif
