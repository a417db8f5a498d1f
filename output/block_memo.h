// The run's one cache of formatted blocks, kept for every further place a
// glyph stands. Both modes use it, from the layout that knows the string:
// the default mode keys it by character code, text mode by glyph index. A
// key's first occurrence fetches and formats the glyph; every other
// occurrence only writes the x values (text mode formats a block's y values
// again, in place, when its glyph stands at another height: on the next
// line, or raised by the shaper).
//
// The memo holds at most a fixed budget of memory: when a new block would
// pass it, the blocks used longest ago go (least recently used out) until
// three quarters of it are left, and a key that comes again after its
// block went is fetched and formatted again, to the same bytes. Real text keeps every block well within the
// budget; a hostile font whose every glyph is 65,535 points long costs the
// budget and one block, not a block per glyph.
//
// The memo also remembers a key whose glyph has no outline, so that a
// hostile glyph that is costly to reject is rejected once (while the key
// stays in the memo).
#ifndef ZELK_OUTPUT_BLOCK_MEMO_H
#define ZELK_OUTPUT_BLOCK_MEMO_H

#include <algorithm>
#include <cstdint>
#include <deque>
#include <type_traits>
#include <utility>
#include <vector>

#include "output/glyph_writer.h"

// A few megabytes: thousands of ordinary glyphs' blocks (a Latin glyph's
// block takes about two kilobytes, a CJK glyph's five).
constexpr std::size_t kBlockMemoBudget = std::size_t{8} << 20;

// The memory a caller's `Extra` holds beyond its own size: what its
// `held_memory()` says, where it has one; else none.
template <typename Extra, typename = void>
struct HeldMemory {
    static std::size_t of(const Extra&) { return 0; }
};
template <typename Extra>
struct HeldMemory<Extra, std::void_t<decltype(std::declval<const Extra&>().held_memory())>> {
    static std::size_t of(const Extra& extra) { return extra.held_memory(); }
};

// `Extra` is what the caller keeps beside a block (the default mode: the
// glyph's placement and the messages its lookup repeats; text mode: the
// block's template and the height it was last formatted for).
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
        uint64_t last_used = 0;  // the memo's clock when it was last found or added
    };

    explicit BlockMemo(std::size_t budget = kBlockMemoBudget) : budget_(budget) {}
    BlockMemo(const BlockMemo&) = delete;
    BlockMemo& operator=(const BlockMemo&) = delete;

    // The entry of `key`, or null; a found entry is now the most recently
    // used.
    Entry* find(uint64_t key) {
        if (slots_.empty()) return nullptr;
        for (std::size_t i = slot_of(key);; i = (i + 1) & mask()) {
            const Slot& slot = slots_[i];
            if (slot.entry == nullptr) return nullptr;
            if (slot.key == key) {
                slot.entry->last_used = ++clock_;
                return slot.entry;
            }
        }
    }

    // Whether `key` has an entry, without counting as a use of it.
    bool holds(uint64_t key) const {
        if (slots_.empty()) return false;
        for (std::size_t i = slot_of(key);; i = (i + 1) & mask()) {
            if (slots_[i].entry == nullptr) return false;
            if (slots_[i].key == key) return true;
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
        entry->last_used = ++clock_;
        insert(key, entry);
        ++count_;
        used_ += entry->cost;
        make_room(entry);
        return *entry;
    }

    // The entry's block, from `outline` (with every y moved by y_offset),
    // formatted in place of the one it had: its memory serves again.
    void draw(Entry& entry, const OutlineView& outline) {
        formatter_.format(entry.block, outline);
        drawn(entry);
    }
    // From a template of the glyph's block, kept by the caller (in `extra`).
    void make_template(BlockTemplate& block, const OutlineView& outline) { formatter_.make_template(block, outline); }
    void draw(Entry& entry, const BlockTemplate& block, float y_offset) {
        formatter_.format(entry.block, block, y_offset);
        drawn(entry);
    }

private:
    struct Slot {
        uint64_t key = 0;
        Entry* entry = nullptr;
    };

    // What an entry costs beside its block: the entry and its two slots.
    static constexpr std::size_t kEntryCost = sizeof(Entry) + 2 * sizeof(Slot);

    void drawn(Entry& entry) {
        entry.drawn = true;
        const GlyphText& b = entry.block;
        const std::size_t cost = kEntryCost + b.literal.capacity() + sizeof(uint32_t) * b.piece_end.capacity() +
                                 sizeof(float) * b.x.capacity() + HeldMemory<Extra>::of(entry.extra);
        if (cost == entry.cost) return;
        used_ += cost - entry.cost;
        entry.cost = cost;
        make_room(&entry);
    }

    // Past the budget, the entries used longest ago go until three
    // quarters of it are left (or `keep` is all the memo holds): one sort
    // of the entries serves many additions to come.
    void make_room(Entry* keep) {
        if (used_ <= budget_) return;
        std::vector<Entry*> by_use;
        by_use.reserve(count_);
        for (const Slot& slot : slots_) {
            if (slot.entry != nullptr && slot.entry != keep) by_use.push_back(slot.entry);
        }
        std::sort(by_use.begin(), by_use.end(), [](const Entry* a, const Entry* b) { return a->last_used < b->last_used; });
        for (Entry* entry : by_use) {
            if (used_ <= budget_ / 4 * 3) break;
            evict(entry);
        }
    }

    void evict(Entry* entry) {
        erase(entry->key);
        used_ -= entry->cost;
        --count_;
        entry->drawn = false;
        entry->block = GlyphText{};
        entry->extra = Extra{};
        free_.push_back(entry);
    }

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
    // Linear probing's deletion: the entries behind the freed slot that
    // would no longer be found are moved back into it.
    void erase(uint64_t key) {
        std::size_t hole = slot_of(key);
        while (slots_[hole].key != key || slots_[hole].entry == nullptr) hole = (hole + 1) & mask();
        for (std::size_t i = (hole + 1) & mask(); slots_[i].entry != nullptr; i = (i + 1) & mask()) {
            const std::size_t home = slot_of(slots_[i].key);
            // Movable when its home is not in the cyclic range (hole, i].
            if (((i - home) & mask()) >= ((i - hole) & mask())) {
                slots_[hole] = slots_[i];
                hole = i;
            }
        }
        slots_[hole] = Slot{};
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

    std::size_t budget_;
    std::size_t used_ = 0;
    std::size_t count_ = 0;
    uint64_t clock_ = 0;
    std::vector<Slot> slots_;
    unsigned shift_ = 64;
    std::deque<Entry> entries_;
    std::vector<Entry*> free_;  // entries evicted, for reuse
    BlockFormatter formatter_;
};

#endif
