/*
 * Gathers output in one fixed buffer and passes it to the system when room runs out or flush() is
 * called. Every path ends in write_all, which repeats partial writes until all is out. The first
 * failure either exits or, after remember_failures(), stays in failed_with and makes later writes
 * do nothing.
 */
#include "base/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace standard_output {

char buffer[kBufferSize];
std::size_t used = 0;

namespace {

bool remembering = false;
int failed_with = 0;  // errno of the first failed write; 0: none

void fail(int error) {
    if (remembering) {
        failed_with = error;
        return;
    }
    std::fprintf(stderr, "Write failed on standard output: %s\n", std::strerror(error));
    std::exit(1);
}

void write_all(const char* data, std::size_t n) {
    if (failed_with != 0) return;  // the rest of the scene is dropped
    while (n > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, n);
        if (written < 0 && errno == EINTR) continue;
        // A write of zero bytes sets no errno, so EIO stands in for it.
        if (written <= 0) {
            fail(written < 0 ? errno : EIO);
            return;
        }
        data += written;
        n -= static_cast<std::size_t>(written);
    }
}

}  // namespace

void remember_failures() {
    remembering = true;
}

bool failed() {
    return failed_with != 0;
}

int error() {
    return failed_with;
}

bool flush() {
    const std::size_t n = used;
    used = 0;
    write_all(buffer, n);
    return failed_with == 0;
}

void write(const char* data, std::size_t n) {
    // Flushing first keeps the order when a block larger than the buffer bypasses it.
    if (n > kBufferSize - used) {
        flush();
        if (n > kBufferSize) {
            write_all(data, n);
            return;
        }
    }
    std::memcpy(buffer + used, data, n);
    used += n;
}

}  // namespace standard_output
