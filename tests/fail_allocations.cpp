// Preloaded into zelk-text by the tests, to make memory run out where a
// test wants it. zelk-text's own allocator (cli/zelk_text_allocator.cpp)
// takes its memory from the C library's __libc_malloc, __libc_calloc,
// __libc_realloc and __libc_memalign: these are the ones replaced here, and an allocation
// counts as its caller's (the frame above zelk-text's malloc).
// - ZELK_FAIL_ALLOCATIONS_FROM=N: from the Nth allocation on, every
//   malloc, calloc and realloc fails;
// - ZELK_FAIL_ALLOCATIONS_IN=NAME: only allocations a library whose file
//   name holds NAME makes itself ("libfontconfig", "libfribidi",
//   "libharfbuzz") are counted and fail, as when memory runs out inside
//   that library; without it, only those made on a thread other than the
//   process's first (the shaping thread);
// - ZELK_FAIL_ALLOCATIONS_COUNT=K: only K of them fail (one allocation
//   that fails and memory that is there again); without it, all from the
//   Nth on.
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

using Malloc = void* (*)(std::size_t);
using Calloc = void* (*)(std::size_t, std::size_t);
using Realloc = void* (*)(void*, std::size_t);
using Memalign = void* (*)(std::size_t, std::size_t);

namespace {

thread_local int elsewhere = -1;  // not the first thread; -1: not asked yet
thread_local bool asking = false; // within dladdr: its own allocations are not counted
long made = 0;
long fail_from = -2;  // -1: never; -2: not read yet
long fail_count = -1; // -1: all from fail_from on
const char* library = nullptr;

bool counted(const void* caller) {
    if (library == nullptr) {
        if (elsewhere < 0) elsewhere = syscall(SYS_gettid) != getpid();
        return elsewhere == 1;
    }
    if (asking) return false;
    asking = true;
    Dl_info info{};
    const bool inside = dladdr(caller, &info) != 0 && info.dli_fname != nullptr &&
                        std::strstr(info.dli_fname, library) != nullptr;
    asking = false;
    return inside;
}

bool fails(const void* caller) {
    if (fail_from == -2) {
        const char* from = std::getenv("ZELK_FAIL_ALLOCATIONS_FROM");
        const char* count = std::getenv("ZELK_FAIL_ALLOCATIONS_COUNT");
        library = std::getenv("ZELK_FAIL_ALLOCATIONS_IN");
        fail_count = count != nullptr ? std::atol(count) : -1;
        fail_from = from != nullptr ? std::atol(from) : -1;
    }
    if (fail_from < 0 || !counted(caller)) return false;
    const long n = __atomic_add_fetch(&made, 1, __ATOMIC_RELAXED);
    return n >= fail_from && (fail_count < 0 || n < fail_from + fail_count);
}

// The C library's own, found past this library.
template <typename Function>
Function real(Function& found, const char* name) {
    if (found == nullptr) found = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    return found;
}
Malloc real_malloc = nullptr;
Calloc real_calloc = nullptr;
Realloc real_realloc = nullptr;
Memalign real_memalign = nullptr;

}  // namespace

// Called by zelk-text's malloc, calloc and realloc, built with frame
// pointers as this library is: this frame's link is theirs, and theirs
// holds where they return to, the allocation's caller.
#define ALLOCATION_CALLER (static_cast<void* const*>(*static_cast<void* const*>(__builtin_frame_address(0)))[1])

// A failure as the C library's: null, errno ENOMEM.
void* failed() {
    errno = ENOMEM;
    return nullptr;
}

extern "C" {
void* __libc_malloc(std::size_t size) {
    return fails(ALLOCATION_CALLER) ? failed() : real(real_malloc, "__libc_malloc")(size);
}
void* __libc_calloc(std::size_t count, std::size_t size) {
    return fails(ALLOCATION_CALLER) ? failed() : real(real_calloc, "__libc_calloc")(count, size);
}
void* __libc_realloc(void* block, std::size_t size) {
    return fails(ALLOCATION_CALLER) ? failed() : real(real_realloc, "__libc_realloc")(block, size);
}
void* __libc_memalign(std::size_t alignment, std::size_t size) {
    return fails(ALLOCATION_CALLER) ? failed() : real(real_memalign, "__libc_memalign")(alignment, size);
}
}
