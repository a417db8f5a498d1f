#include "text/shaping/runs.h"

#include <fribidi.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "text/shaping/character_classes.h"
#include "text/shaping/unicode_scripts.h"
#include "text/input/utf8.h"
#include "base/memory_shortage.h"


namespace {

// A script that belongs to no script run of its own.
bool shared_by_scripts(hb_script_t script) {
    return script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN;
}

// The punctuation that opens and closes a stretch of text, in pairs, as
// Pango's script iterator pairs it (after ICU's): the closing one takes
// back the script its opening one stood in, so "«Bonjour», 日本" closes
// the guillemet in the script before it. Sorted; each pair opens at an
// even index. The guillemets and quotation marks are here, though
// Unicode's Bidi_Paired_Bracket leaves them out.
constexpr uint32_t kPairedPunctuation[] = {
    0x0028, 0x0029, 0x003C, 0x003E, 0x005B, 0x005D, 0x007B, 0x007D, 0x00AB, 0x00BB, 0x0F3A, 0x0F3B,
    0x0F3C, 0x0F3D, 0x169B, 0x169C, 0x2018, 0x2019, 0x201C, 0x201D, 0x2039, 0x203A, 0x2045, 0x2046,
    0x207D, 0x207E, 0x208D, 0x208E, 0x27E6, 0x27E7, 0x27E8, 0x27E9, 0x27EA, 0x27EB, 0x27EC, 0x27ED,
    0x27EE, 0x27EF, 0x2983, 0x2984, 0x2985, 0x2986, 0x2987, 0x2988, 0x2989, 0x298A, 0x298B, 0x298C,
    0x298D, 0x298E, 0x298F, 0x2990, 0x2991, 0x2992, 0x2993, 0x2994, 0x2995, 0x2996, 0x2997, 0x2998,
    0x29FC, 0x29FD, 0x2E02, 0x2E03, 0x2E04, 0x2E05, 0x2E09, 0x2E0A, 0x2E0C, 0x2E0D, 0x2E1C, 0x2E1D,
    0x2E20, 0x2E21, 0x2E22, 0x2E23, 0x2E24, 0x2E25, 0x2E26, 0x2E27, 0x2E28, 0x2E29, 0x3008, 0x3009,
    0x300A, 0x300B, 0x300C, 0x300D, 0x300E, 0x300F, 0x3010, 0x3011, 0x3014, 0x3015, 0x3016, 0x3017,
    0x3018, 0x3019, 0x301A, 0x301B, 0xFE59, 0xFE5A, 0xFE5B, 0xFE5C, 0xFE5D, 0xFE5E, 0xFF08, 0xFF09,
    0xFF3B, 0xFF3D, 0xFF5B, 0xFF5D, 0xFF5F, 0xFF60, 0xFF62, 0xFF63};

// Where `c` stands in kPairedPunctuation, or -1.
int paired_punctuation_index(uint32_t c) {
    const uint32_t* end = std::end(kPairedPunctuation);
    const uint32_t* found = std::lower_bound(std::begin(kPairedPunctuation), end, c);
    return found != end && *found == c ? static_cast<int>(found - std::begin(kPairedPunctuation)) : -1;
}

// The most pairs a line keeps open for their closing ones. One more
// opening sets the count back to none, as Pango's stack of 128 does: no
// text nests deeper, and the search for a pair stays short.
constexpr std::size_t kMostOpenPairs = 128;

// The first code point from which the Bidirectional Algorithm can give a
// level other than 0 in a paragraph without strong right-to-left
// characters: Hebrew begins the right-to-left blocks, and the explicit
// formatting characters (U+200F, U+202A-U+202E, U+2066-U+2069) lie above.
constexpr uint32_t kFirstRightToLeft = 0x0590;

}  // namespace

void RunSplitter::split(std::string_view line, std::vector<TextRun>& runs, hb_direction_t paragraph,
                        bool plain_ascii) {
    runs.clear();
    out_of_memory_ = false;
    paragraph_direction_ = paragraph == HB_DIRECTION_RTL ? HB_DIRECTION_RTL : HB_DIRECTION_LTR;
    plain_ = true;
    if (line.empty()) return;
    // Plain ASCII in a paragraph that is not right to left is one
    // left-to-right run of Latin (or of no script).
    if (paragraph != HB_DIRECTION_RTL && plain_ascii) {
        runs.push_back({0, line.size(), HB_DIRECTION_LTR, HB_SCRIPT_INVALID});
        return;
    }
    plain_ = false;
    const uint32_t highest = decode(line);
    resolve_levels(highest, paragraph);
    resolve_scripts();
    order_runs(0, code_points_.size(), runs);
}

void RunSplitter::split_line(std::size_t start, std::size_t end, std::vector<TextRun>& runs) {
    runs.clear();
    if (start >= end) return;
    if (plain_) {
        runs.push_back({start, end, HB_DIRECTION_LTR, HB_SCRIPT_INVALID});
        return;
    }
    const auto first = static_cast<std::size_t>(std::lower_bound(byte_of_.begin(), byte_of_.end(), start) - byte_of_.begin());
    const auto last = static_cast<std::size_t>(std::lower_bound(byte_of_.begin(), byte_of_.end(), end) - byte_of_.begin());
    if (!paragraph_levels_.empty() && !out_of_memory_) {
        // The paragraph's levels, and rule L1 for this line alone as Pango
        // applies it: the white character that ends the line takes the
        // paragraph's level, the one it hangs (white space before it keeps
        // its run's), but none behind a soft hyphen or zero-width space
        // that ends it, which keeps the run it stands in (its hyphen
        // stands with the word before; a space before it, after Arabic in
        // a left-to-right paragraph, at the Arabic's left).
        std::copy(paragraph_levels_.begin() + static_cast<std::ptrdiff_t>(first),
                  paragraph_levels_.begin() + static_cast<std::ptrdiff_t>(last),
                  levels_.begin() + static_cast<std::ptrdiff_t>(first));
        const auto base = static_cast<int8_t>(paragraph_direction_ == HB_DIRECTION_RTL ? 1 : 0);
        if (is_white_space(code_points_[last - 1])) levels_[last - 1] = base;
    }
    order_runs(first, last, runs);
}

bool RunSplitter::runs_meet_at(std::size_t at) const {
    if (plain_ || at == 0) return false;
    const auto i = static_cast<std::size_t>(std::lower_bound(byte_of_.begin(), byte_of_.end(), at) - byte_of_.begin());
    if (i == 0 || i >= code_points_.size() || byte_of_[i] != at || i >= scripts_.size()) return false;
    const std::vector<int8_t>& levels = paragraph_levels_.empty() ? levels_ : paragraph_levels_;
    if (i >= levels.size()) return false;
    return levels[i - 1] != levels[i] || scripts_[i - 1] != scripts_[i];
}

uint32_t RunSplitter::decode(std::string_view line) {
    code_points_.clear();
    byte_of_.clear();
    uint32_t highest = 0;
    for (std::size_t i = 0; i < line.size();) {
        byte_of_.push_back(i);
        const uint32_t c = next_code_point(line, i);
        code_points_.push_back(c);
        highest = std::max(highest, c);
    }
    byte_of_.push_back(line.size());
    return highest;
}

void RunSplitter::resolve_levels(uint32_t highest, hb_direction_t paragraph) {
    const std::size_t n = code_points_.size();
    levels_.assign(n, 0);
    paragraph_levels_.clear();
    if (highest < kFirstRightToLeft && paragraph != HB_DIRECTION_RTL) return;
    bidi_types_.resize(n);
    bracket_types_.resize(n);
    const auto length = static_cast<FriBidiStrIndex>(n);
    fribidi_get_bidi_types(code_points_.data(), length, bidi_types_.data());
    fribidi_get_bracket_types(code_points_.data(), length, bidi_types_.data(), bracket_types_.data());
    // As given, or from the first strong character.
    FriBidiParType direction = paragraph == HB_DIRECTION_RTL   ? FRIBIDI_PAR_RTL
                               : paragraph == HB_DIRECTION_LTR ? FRIBIDI_PAR_LTR
                                                               : FRIBIDI_PAR_ON;
    // Should FriBiDi run out of memory, the line is set at the paragraph's
    // level, and the split says so: its order would be a wrong one.
    const int8_t fallback = direction == FRIBIDI_PAR_RTL ? 1 : 0;
    const auto ran_out = [&] {
        levels_.assign(n, fallback);
        out_of_memory_ = true;
    };
    // FriBiDi 1.0.8 uses one of the runs it allocates without asking
    // whether it was made, and ends the process where memory ran out. What
    // it allocates for a line (a run per character at most, a node per
    // bracket pair, the stack of embeddings) is asked for first and given
    // back just before: memory that is short ends the run here.
    constexpr std::size_t kFriBidiBytesPerCharacter = 160;
    constexpr std::size_t kFriBidiFixedBytes = std::size_t{64} << 10;
    // (Room that came from zelk-text's reserve, memory_shortage.h, is not
    // room: FriBiDi would meet the end of the reserve instead.)
    void* room = std::malloc(n * kFriBidiBytesPerCharacter + kFriBidiFixedBytes);
    std::free(room);
    if (room == nullptr || memory_ran_short()) return ran_out();
    if (fribidi_get_par_embedding_levels_ex(bidi_types_.data(), bracket_types_.data(), length, &direction,
                                            levels_.data()) == 0) {
        return ran_out();
    }
    paragraph_direction_ = direction == FRIBIDI_PAR_RTL ? HB_DIRECTION_RTL : HB_DIRECTION_LTR;
    paragraph_levels_ = levels_;
    paragraph_type_ = static_cast<int>(direction);
    if (fribidi_reorder_line(0, bidi_types_.data(), length, 0, direction, levels_.data(), nullptr, nullptr) == 0) {
        // Rule L1 (white space at the end of the line back to the
        // paragraph's level) ran out of memory inside FriBiDi.
        ran_out();
    }
}

hb_direction_t paragraph_direction_of(std::string_view line) {
    for (std::size_t i = 0; i < line.size();) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte < 0x80) {
            if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) return HB_DIRECTION_LTR;
            ++i;
            continue;
        }
        const FriBidiCharType type = fribidi_get_bidi_type(next_code_point(line, i));
        if (FRIBIDI_IS_STRONG(type)) return FRIBIDI_IS_RTL(type) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR;
    }
    return HB_DIRECTION_LTR;
}

RunSplitter::RunSplitter() {
    // ASCII, the most of most lines, asks Unicode's tables once.
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    for (uint32_t c = 0; c < 0x80; ++c) {
        const hb_script_t script = hb_unicode_script(unicode, c);
        ascii_[c] = {script, shared_by_scripts(script) || is_mark(c)};
    }
}

void RunSplitter::resolve_scripts() {
    const std::size_t n = code_points_.size();
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    scripts_.resize(n);
    open_brackets_.clear();
    hb_script_t last = HB_SCRIPT_INVALID;
    std::size_t unresolved = 0;  // code points at the start still without a script
    for (std::size_t k = 0; k < n; ++k) {
        const uint32_t c = code_points_[k];
        const hb_script_t script = c < 0x80 ? ascii_[c].script : hb_unicode_script(unicode, c);
        // A combining mark never starts a run, whatever its script: it
        // stays with its base. So do characters shared by all scripts.
        if (c < 0x80 ? ascii_[c].with_neighbours
                     : shared_by_scripts(script) || is_mark(c)) {
            scripts_[k] = last;
            if (last == HB_SCRIPT_INVALID) unresolved = k + 1;
            // A closing bracket takes its opening bracket's script, so that
            // "(日本)" in Latin text closes in Latin. A closing one without
            // its opening one open closes every pair open before it.
            const int pair = script == HB_SCRIPT_COMMON ? paired_punctuation_index(c) : -1;
            if (pair >= 0 && pair % 2 == 0) {
                if (open_brackets_.size() == kMostOpenPairs) open_brackets_.clear();
                open_brackets_.push_back({static_cast<uint32_t>(pair), k});
            } else if (pair >= 0) {
                std::size_t i = open_brackets_.size();
                while (i > 0 && open_brackets_[i - 1].id != static_cast<uint32_t>(pair - 1)) --i;
                if (i > 0) {
                    const hb_script_t opened = scripts_[open_brackets_[i - 1].at];
                    if (opened != HB_SCRIPT_INVALID) scripts_[k] = last = opened;
                    --i;
                }
                open_brackets_.resize(i);
            }
            continue;
        }
        // A character of several scripts stays in a run of one of them.
        if (last != HB_SCRIPT_INVALID && script != last && script_extensions_include(c, last)) {
            scripts_[k] = last;
            continue;
        }
        if (last == HB_SCRIPT_INVALID) std::fill(scripts_.begin(), scripts_.begin() + unresolved, script);
        scripts_[k] = last = script;
    }
}

void RunSplitter::order_runs(std::size_t first, std::size_t last, std::vector<TextRun>& runs) {
    // Runs in logical order: stretches of one level and one script.
    logical_.clear();
    for (std::size_t k = first; k < last;) {
        std::size_t e = k + 1;
        while (e < last && levels_[e] == levels_[k] && scripts_[e] == scripts_[k]) ++e;
        logical_.push_back({k, e, levels_[k], scripts_[k]});
        k = e;
    }
    // Then in visual order (rule L2: from the highest level down to the
    // lowest odd one, every stretch of runs at that level or above is
    // reversed).
    int highest_level = 0;
    int lowest_odd = 127;
    for (const LogicalRun& run : logical_) {
        highest_level = std::max(highest_level, run.level);
        if (run.level % 2 == 1) lowest_odd = std::min(lowest_odd, run.level);
    }
    for (int level = highest_level; level >= lowest_odd && level > 0; --level) {
        for (std::size_t i = 0; i < logical_.size();) {
            if (logical_[i].level < level) {
                ++i;
                continue;
            }
            std::size_t e = i;
            while (e < logical_.size() && logical_[e].level >= level) ++e;
            std::reverse(logical_.begin() + static_cast<std::ptrdiff_t>(i),
                         logical_.begin() + static_cast<std::ptrdiff_t>(e));
            i = e;
        }
    }
    for (const LogicalRun& run : logical_) {
        runs.push_back({byte_of_[run.first], byte_of_[run.last],
                        run.level % 2 == 1 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR, run.script});
    }
}

namespace {

constexpr int kMostNonStarters = 30;

}  // namespace

void cut_long_mark_sequences(std::string_view line, std::vector<TextRun>& runs, bool plain_ascii) {
    // Plain ASCII has no marks: most lines end here.
    if (plain_ascii) return;
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    const auto starter = [unicode](uint32_t c) {
        return c < 0x80 || hb_unicode_combining_class(unicode, c) == HB_UNICODE_COMBINING_CLASS_NOT_REORDERED;
    };
    // Whether any sequence is too long: real text ends here. Only the
    // runs are read: a line of a paragraph is not the whole of it.
    int longest = 0;
    int non_starters = 0;
    for (const TextRun& run : runs) {
        non_starters = 0;
        for (std::size_t i = run.start; i < run.end && i < line.size();) {
            non_starters = starter(next_code_point(line, i)) ? 0 : non_starters + 1;
            longest = std::max(longest, non_starters);
        }
    }
    if (longest <= kMostNonStarters) return;
    std::vector<TextRun> cut;
    std::vector<TextRun> pieces;
    for (const TextRun& run : runs) {
        pieces.clear();
        std::size_t piece_start = run.start;
        non_starters = 0;
        for (std::size_t i = run.start; i < run.end;) {
            const std::size_t at = i;
            if (starter(next_code_point(line, i))) {
                non_starters = 0;
                continue;
            }
            if (++non_starters > kMostNonStarters) {
                pieces.push_back({piece_start, at, run.direction, run.script});
                piece_start = at;
                non_starters = 1;
            }
        }
        pieces.push_back({piece_start, run.end, run.direction, run.script});
        if (run.direction == HB_DIRECTION_RTL) std::reverse(pieces.begin(), pieces.end());
        cut.insert(cut.end(), pieces.begin(), pieces.end());
    }
    runs.swap(cut);
}
