#include "base/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/failure.h"

namespace standard_output {

char buffer[kBufferSize];
std::size_t used = 0;

namespace {

[[noreturn]] void fail(int error) {
    before_ending();
    std::fprintf(stderr, "Write failed on standard output: %s\n", std::strerror(error));
    std::exit(1);
}

void write_all(const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, n);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) fail(errno);
        if (written == 0) fail(EIO);
        data += written;
        n -= static_cast<std::size_t>(written);
    }
}

}  // namespace

void flush() {
    const std::size_t n = used;
    used = 0;
    write_all(buffer, n);
}

void write(const char* data, std::size_t n) {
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
