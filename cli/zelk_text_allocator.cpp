// zelk-text's malloc, calloc, realloc, reallocarray and free: the C
// library's, through its own entry points (__libc_malloc and the rest),
// with a watch on what it could not give.
//
// An allocation the C library cannot make is noted (memory_shortage.h)
// and, where it fits, made from a reserve that nothing else uses. A
// library that met a null pointer would go on as if a table, a lookup or a
// line of its configuration were not there, or use the pointer anyway
// (FriBiDi 1.0.8 does with one of its runs, fontconfig's parser with a
// rule): from the reserve it gets what it asked for, and the run ends as
// "Out of memory" where it next asks (before it uses what was shaped or
// drawn). An allocation larger than what is left of the reserve still
// fails, as it would have.
//
// Reserved blocks are never used twice: freeing one does nothing, and
// calloc's come zeroed as the reserve began; malloc_usable_size answers
// for them too (glibc asks a program that replaces malloc to provide it),
// and a block from the reserve leaves errno as it was. Every block of the
// C library's still goes back to it. The functions are defined in the
// program itself, so that every shared library's calls reach them, as the
// C library lets a program replace its allocator. memalign, aligned_alloc
// and posix_memalign (libstdc++'s aligned operator new and GLib use them)
// are the C library's, their failures noted; they take nothing from the
// reserve, whose blocks are aligned as malloc's only.
//
// Built with frame pointers: a tool that walks the frames of an allocation
// (a debugger, the tests' allocator that asks which library made one)
// walks through these.
#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/memory_shortage.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

// Enough for the small allocations a library makes between a failure and
// the run's next question: its objects, a configuration's rules, a
// paragraph's runs. Never touched, it costs nothing but address space.
constexpr std::size_t kReserveBytes = std::size_t{256} << 10;
// Each block's size stands in the 16 bytes before it, which keeps blocks
// aligned as malloc's are.
constexpr std::size_t kAlignment = alignof(std::max_align_t);
static_assert(kAlignment >= sizeof(std::size_t), "a block's size fits before it");

// Says so before main, where every allocation from then on is watched.
const struct Watching {
    Watching() { note_memory_watched(); }
} watching;

alignas(kAlignment) unsigned char reserve[kReserveBytes];
std::atomic<std::size_t> reserve_used{0};

bool reserved(const void* block) {
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    const auto start = reinterpret_cast<std::uintptr_t>(reserve);
    return at >= start && at < start + kReserveBytes;
}

std::size_t reserved_size(const void* block) {
    std::size_t size;
    std::memcpy(&size, static_cast<const unsigned char*>(block) - kAlignment, sizeof size);
    return size;
}

// The C library could not give `size` bytes: noted, and a block of the
// reserve where one is left (errno as it was before the C library set it).
void* from_reserve(std::size_t size, int errno_before) {
    note_memory_shortage();
    if (size > kReserveBytes - kAlignment) return nullptr;
    const std::size_t taken = kAlignment + (size + kAlignment - 1) / kAlignment * kAlignment;
    std::size_t used = reserve_used.load(std::memory_order_relaxed);
    do {
        if (taken > kReserveBytes - used) return nullptr;
    } while (!reserve_used.compare_exchange_weak(used, used + taken, std::memory_order_relaxed));
    unsigned char* block = reserve + used + kAlignment;
    std::memcpy(block - kAlignment, &size, sizeof size);
    errno = errno_before;
    return block;
}

// The C library's own malloc_usable_size, for its blocks.
std::size_t libc_usable_size(void* block) {
    using UsableSize = std::size_t (*)(void*);
    static const auto libc = reinterpret_cast<UsableSize>(dlsym(RTLD_NEXT, "malloc_usable_size"));
    return libc != nullptr ? libc(block) : 0;
}

// An aligned block of the C library's; its failure noted.
void* aligned_block(std::size_t alignment, std::size_t size) {
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr && size != 0) note_memory_shortage();
    return block;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
    const int errno_before = errno;
    void* block = __libc_malloc(size);
    return block != nullptr ? block : from_reserve(size, errno_before);
}

void* calloc(std::size_t count, std::size_t size) {
    const int errno_before = errno;
    void* block = __libc_calloc(count, size);
    if (block != nullptr) return block;
    // A size past size_t is the caller's error, not memory that ran short.
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    return from_reserve(count * size, errno_before);
}

void* realloc(void* block, std::size_t size) {
    if (block == nullptr) return malloc(size);
    if (reserved(block)) {
        if (size == 0) return nullptr;  // freed, as the C library's realloc does
        void* moved = malloc(size);
        if (moved != nullptr) std::memcpy(moved, block, std::min(size, reserved_size(block)));
        return moved;
    }
    const int errno_before = errno;
    void* grown = __libc_realloc(block, size);
    if (grown != nullptr || size == 0) return grown;
    // The block is still the caller's, whole: it moves to the reserve.
    void* moved = from_reserve(size, errno_before);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, block, std::min(size, libc_usable_size(block)));
    __libc_free(block);
    return moved;
}

// The C library's would hand a reserved block to its own realloc.
void* reallocarray(void* block, std::size_t count, std::size_t size) {
    if (size != 0 && count > SIZE_MAX / size) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(block, count * size);
}

void free(void* block) {
    if (reserved(block)) return;
    __libc_free(block);
}

std::size_t malloc_usable_size(void* block) {
    if (block == nullptr) return 0;
    return reserved(block) ? reserved_size(block) : libc_usable_size(block);
}

void* memalign(std::size_t alignment, std::size_t size) { return aligned_block(alignment, size); }

void* aligned_alloc(std::size_t alignment, std::size_t size) { return aligned_block(alignment, size); }

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    // A power of two, a multiple of a pointer's size: what the C library asks.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    const int errno_before = errno;
    void* block = aligned_block(alignment, size);
    errno = errno_before;  // posix_memalign answers with its status, not errno
    if (block == nullptr && size != 0) return ENOMEM;
    *out = block;
    return 0;
}

}  // extern "C"
