// Preloaded into zelk-text by the tests: from the Nth allocation on (N in
// ZELK_FAIL_ALLOCATIONS_FROM) made on a thread other than the process's
// first, every malloc, calloc and realloc fails, as when memory runs out
// while text mode shapes lines on a thread of their own. Allocations on
// the first thread always succeed.
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
}

namespace {

thread_local int elsewhere = -1;  // not the first thread; -1: not asked yet
long made = 0;
long fail_from = -2;  // -1: never; -2: not read yet

bool fails() {
    if (fail_from == -2) {
        const char* from = std::getenv("ZELK_FAIL_ALLOCATIONS_FROM");
        fail_from = from != nullptr ? std::atol(from) : -1;
    }
    if (fail_from < 0) return false;
    if (elsewhere < 0) elsewhere = syscall(SYS_gettid) != getpid();
    return elsewhere == 1 && __atomic_add_fetch(&made, 1, __ATOMIC_RELAXED) >= fail_from;
}

}  // namespace

extern "C" {
void* malloc(std::size_t size) { return fails() ? nullptr : __libc_malloc(size); }
void* calloc(std::size_t count, std::size_t size) { return fails() ? nullptr : __libc_calloc(count, size); }
void* realloc(void* block, std::size_t size) { return fails() ? nullptr : __libc_realloc(block, size); }
}
