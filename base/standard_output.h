// Standard output, buffered by zelk itself: the scene text, the reader's
// messages among it, and the usage text all go through this one buffer, in
// the order they are written.
//
// A write that fails (a full disk, an I/O error, a closed descriptor, a
// pipe whose reader is gone while SIGPIPE is ignored) ends the default
// mode's run at once: "Write failed on standard output: <reason>" on
// standard error, exit status 1. Text mode asks for the failure to be
// remembered instead: what follows is dropped, and the run checks failed()
// where it writes lines, so that it ends where its other failures end. A
// run never reports success for output that was not written.
#ifndef ZELK_BASE_STANDARD_OUTPUT_H
#define ZELK_BASE_STANDARD_OUTPUT_H

#include <cstddef>
#include <cstring>

namespace standard_output {

constexpr std::size_t kBufferSize = 1 << 18;

extern char buffer[kBufferSize];
extern std::size_t used;

// From now on a failed write is remembered, not the end of the run.
void remember_failures();

// Writes what the buffer holds. False once a write has failed (remembered
// failures only: otherwise the run has ended).
bool flush();

// Whether a write has failed, and the reason it gave (an errno value).
bool failed();
int error();

// Room for n bytes (at most kBufferSize), to be filled and then committed.
inline char* reserve(std::size_t n) {
    if (n > kBufferSize - used) flush();
    return buffer + used;
}
inline void commit(char* end) { used = static_cast<std::size_t>(end - buffer); }

// Any number of bytes.
void write(const char* data, std::size_t n);
inline void write(const char* text) { write(text, std::strlen(text)); }

}  // namespace standard_output

#endif
