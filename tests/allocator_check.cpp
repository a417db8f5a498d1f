// zelk-text's allocator (cli/zelk_text_allocator.cpp) on its own, with the
// C library's allocations failing where tests/fail_allocations.cpp, preloaded,
// makes them fail: on a thread other than the first, the first four fail,
// then memory is there again. Prints what went wrong and exits 1, or
// prints "ok".
#include <malloc.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/memory_shortage.h"

namespace {

int failures = 0;

void expect(bool holds, const char* what) {
    if (holds) return;
    std::printf("FAIL %s\n", what);
    ++failures;
}

bool all(const unsigned char* block, std::size_t size, unsigned char value) {
    for (std::size_t i = 0; i < size; ++i) {
        if (block[i] != value) return false;
    }
    return true;
}

}  // namespace

int main() {
    // The first thread's allocations are the C library's: a block to move.
    auto* kept = static_cast<unsigned char*>(std::malloc(64));
    std::memset(kept, 0x5a, 64);
    std::thread([kept] {
        expect(!memory_ran_short(), "no shortage before any");
        // 1: malloc from the reserve, errno as it was.
        errno = 0;
        auto* small = static_cast<unsigned char*>(std::malloc(100));
        expect(small != nullptr, "malloc is served from the reserve");
        if (small == nullptr) return;
        expect(memory_ran_short(), "the shortage is noted");
        expect(errno == 0, "a block from the reserve leaves errno as it was");
        expect(malloc_usable_size(small) >= 100, "malloc_usable_size answers for a reserved block");
        std::memset(small, 0xa5, 100);
        // 2: calloc from the reserve, zeroed.
        auto* zeroed = static_cast<unsigned char*>(std::calloc(10, 10));
        expect(zeroed != nullptr && all(zeroed, 100, 0), "calloc from the reserve comes zeroed");
        // 3: a C library block that cannot grow moves into the reserve whole.
        auto* moved = static_cast<unsigned char*>(std::realloc(kept, 1000));
        expect(moved != nullptr && all(moved, 64, 0x5a), "realloc into the reserve keeps the block's bytes");
        // 4: an aligned block that cannot be had: the status, errno kept.
        errno = 0;
        void* aligned = nullptr;
        expect(posix_memalign(&aligned, 64, 128) == ENOMEM, "posix_memalign answers ENOMEM");
        expect(errno == 0 && aligned == nullptr, "posix_memalign leaves errno and its pointer alone");
        // Memory is there again: out of the reserve, the bytes kept.
        auto* out = static_cast<unsigned char*>(std::realloc(small, 5000));
        expect(out != nullptr && out != small && all(out, 100, 0xa5), "realloc out of the reserve keeps the bytes");
        expect(out != nullptr && malloc_usable_size(out) >= 5000, "malloc_usable_size answers for the C library's");
        void* again = nullptr;
        expect(posix_memalign(&again, 64, 128) == 0 && again != nullptr &&
                   reinterpret_cast<std::uintptr_t>(again) % 64 == 0,
               "posix_memalign gives an aligned block");
        std::free(again);
        // Reserved blocks freed: nothing happens, nothing breaks.
        std::free(zeroed);
        std::free(moved);
        std::free(out);
    }).join();
    if (failures == 0) std::printf("ok\n");
    return failures == 0 ? 0 : 1;
}
