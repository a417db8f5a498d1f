#include "text/input/line_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "text/input/utf8.h"

namespace {

// Whether any of the eight bytes of `word` is `byte`.
bool holds_byte(uint64_t word, uint8_t byte) {
    const uint64_t x = word ^ (0x0101010101010101u * byte);
    return ((x - 0x0101010101010101u) & ~x & 0x8080808080808080u) != 0;
}

}  // namespace

bool next_line(std::string_view text, std::size_t start, std::size_t& end, std::size_t& next) {
    if (start > text.size()) return false;
    for (std::size_t i = start; i < text.size(); ++i) {
        // Eight bytes at a time past those that cannot begin a break (LF,
        // CR, and 0xE2, the first byte of U+2028 and U+2029): a text's
        // lines are long beside its breaks.
        uint64_t eight;
        while (text.size() - i >= sizeof eight) {
            std::memcpy(&eight, text.data() + i, sizeof eight);
            if (holds_byte(eight, '\n') || holds_byte(eight, '\r') || holds_byte(eight, 0xE2)) break;
            i += sizeof eight;
        }
        if (i == text.size()) break;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\r') {
            end = i;
            next = i + 1 + (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
            return true;
        }
        // U+2028 and U+2029: E2 80 A8 and E2 80 A9.
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            end = i;
            next = i + 3;
            return true;
        }
    }
    end = text.size();
    next = text.size() + 1;
    return true;
}

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Characters begin at every byte but UTF-8's continuation bytes.
std::size_t lead_bytes(std::string_view text, std::size_t enough) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size() && n < enough; ++i) {
        if (!is_continuation_byte(text[i])) ++n;
    }
    return n;
}

// Whether `rest` (less than a character) is the start of one: a lead byte
// and continuation bytes.
bool may_begin_a_character(std::string_view rest) {
    const auto c = static_cast<unsigned char>(rest[0]);
    const std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (rest.size() >= length) return false;
    return std::all_of(rest.begin() + 1, rest.end(), is_continuation_byte);
}

}  // namespace

LineReader::Read LineReader::find(std::size_t& length, std::size_t& break_length) {
    // The break is looked for in what is held, from where the last search
    // stopped (less two bytes: a break may have been cut between pieces).
    std::size_t scan = 0;
    for (;;) {
        const std::string_view held = input_.held();
        const bool more = !input_.ended();
        // A read that failed (here, or while the characters were counted)
        // ends the text there, not as if it had ended.
        if (!more && input_.error() != 0) return Read::kUnreadable;
        if (!mark_looked_for_ && from_file_ && more && held.size() < kByteOrderMark.size() &&
            held == kByteOrderMark.substr(0, held.size())) {
            // Perhaps the start of a mark: the rest decides.
            if (!input_.read_more() && input_.error() != 0) return Read::kUnreadable;
            continue;
        }
        if (!mark_looked_for_) {
            mark_looked_for_ = true;
            if (from_file_ && held.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
                input_.let_go(kByteOrderMark.size());
                continue;
            }
        }
        if (lf_may_follow_ && (!held.empty() || !more)) {
            // The line before ended at a CR that ended what was held: an LF
            // behind it belongs to the same break.
            lf_may_follow_ = false;
            if (!held.empty() && held[0] == '\n') {
                if (characters_ < 2) ++characters_;
                input_.let_go(1);
                continue;
            }
        }
        std::size_t end;
        std::size_t next;
        next_line(held, scan, end, next);
        if (end < held.size() || !more) {
            length = end;
            break_length = end < held.size() ? next - end : 0;
            // A CR that ends what is held may be the first half of a CRLF,
            // whose second comes with the next piece: the line is given
            // now, for a stream that stops there.
            lf_may_follow_ = end < held.size() && held[end] == '\r' && next == held.size() && more;
            return Read::kLine;
        }
        scan = held.size() >= 2 ? held.size() - 2 : 0;
        if (!input_.read_more() && input_.error() != 0) return Read::kUnreadable;
    }
}

void LineReader::let_go_of_last() {
    if (given_ == 0) return;
    if (characters_ < 2) characters_ += lead_bytes(input_.held().substr(0, given_), 2);
    input_.let_go(given_);
    given_ = 0;
}

LineReader::Read LineReader::next(std::string_view& line) {
    let_go_of_last();
    if (done_) return Read::kEnd;
    std::size_t length;
    std::size_t break_length;
    const Read found = find(length, break_length);
    if (found != Read::kLine) return found;
    line = input_.held().substr(0, length);
    const std::size_t invalid = first_invalid_utf8(line);
    if (invalid != std::string::npos) return not_utf8_at(invalid);
    if (length > longest_) longest_ = length;
    given_ = length + break_length;
    if (break_length == 0) done_ = true;
    return Read::kLine;
}

LineReader::Read LineReader::check_whole_text(const std::function<void(std::string_view)>& each) {
    std::string_view line;
    Read read;
    while ((read = next(line)) == Read::kLine) {
        if (each) each(line);
    }
    if (read != Read::kEnd) return read;
    many_characters_ = characters_ >= 2;
    checked_whole_ = true;
    if (!input_.read_again()) return Read::kUnreadable;
    mark_looked_for_ = false;
    lf_may_follow_ = false;
    done_ = false;
    characters_ = 0;
    return Read::kEnd;
}

LineReader::Read LineReader::check_what_has_come() {
    std::size_t length;
    std::size_t break_length;
    const Read found = find(length, break_length);
    // The first line stays held for next(), which finds it again.
    lf_may_follow_ = false;
    if (found != Read::kLine) return found;
    // All that has come, but a character the next piece may complete.
    const std::string_view held = input_.held();
    const std::size_t invalid = first_invalid_utf8(held);
    if (invalid == std::string::npos || (!input_.ended() && may_begin_a_character(held.substr(invalid)))) {
        return Read::kLine;
    }
    return not_utf8_at(invalid);
}

LineReader::Read LineReader::not_utf8_at(std::size_t invalid) {
    invalid_at_ = input_.offset() + invalid;
    invalid_byte_ = static_cast<unsigned char>(input_.held()[invalid]);
    return Read::kNotUtf8;
}

bool LineReader::more_than_one_character() {
    if (checked_whole_) return many_characters_;
    for (;;) {
        // The mark is let go of before the characters are counted.
        if (!mark_looked_for_) {
            std::size_t length;
            std::size_t break_length;
            if (find(length, break_length) != Read::kLine) return characters_ >= 2;
        }
        if (characters_ + lead_bytes(input_.held(), 2) >= 2) return true;
        if (!input_.read_more()) return false;
    }
}
