// The text of a run as it comes: the string argument, held whole, or a file
// or standard input, read in pieces as the run goes. A run holds what it
// has read and not yet drawn, never the whole of a file: a stream that
// never ends (a log, a generator) is drawn as it arrives, in memory bounded
// by its longest line.
#ifndef ZELK_BASE_TEXT_INPUT_H
#define ZELK_BASE_TEXT_INPUT_H

#include <cstddef>
#include <string>
#include <string_view>

struct stat;

class TextInput {
public:
    // The string argument: held whole, already at its end.
    struct Whole {};
    TextInput(std::string_view text, Whole);
    // The file at `path` ("-": standard input), opened; nothing read yet.
    // `opened()` says whether it could be. Each read asks for `piece`
    // bytes at most.
    explicit TextInput(const std::string& path, std::size_t piece = kPiece);

    static constexpr std::size_t kPiece = std::size_t{1} << 16;
    ~TextInput();
    TextInput(const TextInput&) = delete;
    TextInput& operator=(const TextInput&) = delete;

    // False, with error() saying why, when the file could not be opened.
    bool opened() const { return error_ == 0 || file_ >= 0; }

    // Reads the next piece behind what is held. False at the end of the
    // input, or when the read failed (error() is then its errno). Before it
    // waits on a pipe or a terminal, what standard output holds goes out: a
    // reader of the scene sees every line drawn so far.
    bool read_more();
    // Reads on to the end of the input (false where a read failed, as
    // error() says); a file read again first makes room for all the first
    // reading read, so that the buffer grows once.
    bool read_to_end();

    // The bytes read and not yet let go, and where they start in the input.
    std::string_view held() const { return std::string_view(buffer_.data() + start_, end_ - start_); }
    std::size_t offset() const { return offset_; }
    // Lets go of the first n held bytes.
    void let_go(std::size_t n) {
        start_ += n;
        offset_ += n;
    }

    bool ended() const { return ended_; }
    int error() const { return error_; }

    // Whether the input can be read a second time from its start (the
    // string argument, a regular file), and doing so: the next read starts
    // where the first one did. A file is read again only as it was read
    // first: its size, change time and the bytes read then; a file changed
    // since (written to, or a line appended) ends the reading with
    // error() kChanged, where the read again starts or ends.
    bool rereadable() const { return memory_ || regular_; }
    bool read_again();
    static constexpr int kChanged = -1;

private:
    std::string buffer_;  // held bytes are [start_, end_)
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    std::size_t offset_ = 0;  // of buffer_[start_] in the input
    std::size_t piece_ = kPiece;
    int file_ = -1;
    bool own_file_ = false;   // opened here, closed here (standard input is not)
    bool memory_ = false;     // the string argument
    bool regular_ = false;
    long long first_position_ = 0;  // where a regular file was when the run began
    // A regular file as it was when the run opened it, and the bytes its
    // first reading read (-1 while it goes on); later readings stop there.
    struct Identity {
        long long size = 0;
        long long modified_ns = 0;
        long long changed_ns = 0;
        bool operator==(const Identity& o) const {
            return size == o.size && modified_ns == o.modified_ns && changed_ns == o.changed_ns;
        }
    };
    static Identity identity_of(const struct stat& st);
    bool same_file() const;
    Identity identity_;
    long long read_ = 0;  // bytes read from the file in this reading
    long long first_read_ = -1;
    bool ended_ = false;
    int error_ = 0;
};

#endif
