#include "base/text_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/standard_output.h"

namespace {

long long nanoseconds(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

}  // namespace

TextInput::Identity TextInput::identity_of(const struct stat& st) {
    TextInput::Identity identity;
    identity.size = static_cast<long long>(st.st_size);
    identity.modified_ns = nanoseconds(st.st_mtim);
    identity.changed_ns = nanoseconds(st.st_ctim);
    return identity;
}

TextInput::TextInput(std::string_view text, Whole) : buffer_(text), end_(text.size()), memory_(true), ended_(true) {}

// What one read asks for by default: a pipe holds 64 KiB, and a file's
// pieces of this size cost a system call per some 20 ms of drawing.
constexpr std::size_t TextInput::kPiece;

TextInput::TextInput(const std::string& path, std::size_t piece) : piece_(piece > 0 ? piece : 1) {
    if (path == "-") {
        file_ = STDIN_FILENO;
    } else {
        do {
            file_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        } while (file_ < 0 && errno == EINTR);
        if (file_ < 0) {
            error_ = errno;
            ended_ = true;
            return;
        }
        own_file_ = true;
    }
    struct stat st;
    regular_ = fstat(file_, &st) == 0 && S_ISREG(st.st_mode);
    if (regular_) identity_ = identity_of(st);
    if (regular_) {
        const off_t at = lseek(file_, 0, SEEK_CUR);
        if (at < 0) {
            regular_ = false;
        } else {
            first_position_ = at;
        }
    }
}

TextInput::~TextInput() {
    if (own_file_) close(file_);
}

bool TextInput::read_more() {
    if (ended_) return false;
    // The held bytes go to the front, and there is room for a piece behind
    // them: the buffer grows only for a line longer than it.
    if (start_ > 0) {
        std::memmove(&buffer_[0], buffer_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    if (buffer_.size() - end_ < piece_) buffer_.resize(end_ + piece_ > 2 * buffer_.size() ? end_ + piece_ : 2 * buffer_.size());
    if (!regular_ && standard_output::used > 0) standard_output::flush();
    // A reading after the first reads what the first read, no more.
    std::size_t piece = piece_;
    if (first_read_ >= 0 && static_cast<long long>(piece) > first_read_ - read_) {
        piece = static_cast<std::size_t>(first_read_ - read_);
    }
    for (;;) {
        const ssize_t n = piece == 0 ? 0 : read(file_, &buffer_[end_], piece);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error_ = errno;
        if (n <= 0) {
            ended_ = true;
            if (n == 0 && first_read_ >= 0 && !same_file()) error_ = kChanged;
            return false;
        }
        end_ += static_cast<std::size_t>(n);
        read_ += n;
        return true;
    }
}

bool TextInput::read_to_end() {
    if (first_read_ >= 0 && !ended_) {
        const auto rest = static_cast<std::size_t>(first_read_ - read_);
        // read_more moves the held bytes to the front: room behind them.
        const std::size_t wanted = end_ - start_ + rest + piece_;
        if (buffer_.size() < wanted) buffer_.resize(wanted);
    }
    while (read_more()) {
    }
    return error_ == 0;
}

bool TextInput::same_file() const {
    struct stat st;
    if (fstat(file_, &st) != 0) return false;
    return identity_of(st) == identity_ && (first_read_ < 0 || first_read_ == identity_.size - first_position_);
}

bool TextInput::read_again() {
    start_ = 0;
    offset_ = 0;
    if (memory_) return true;
    if (!regular_ || lseek(file_, static_cast<off_t>(first_position_), SEEK_SET) < 0) {
        error_ = errno;
        return false;
    }
    if (first_read_ < 0) first_read_ = read_;
    if (!same_file()) {
        error_ = kChanged;
        ended_ = true;
        return false;
    }
    read_ = 0;
    end_ = 0;
    ended_ = false;
    error_ = 0;
    return true;
}
