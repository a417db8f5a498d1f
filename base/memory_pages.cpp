/*
 * Obtains memory in bulk and has the kernel back it before first use. Both the heap growth and
 * FreshPages first advise huge pages and then populate, because pages already present as small
 * ones would gain little from the advice. FreshPages records in mapped_ how its block was
 * obtained, and free() relies on that to choose the release call.
 */
#include "base/memory_pages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

void ask_for_huge_pages(void* start, std::size_t length) {
#ifdef MADV_HUGEPAGE
    // The result is ignored: this is advice, and the memory works the same if the kernel declines.
    madvise(start, length, MADV_HUGEPAGE);
#else
    (void)start;
    (void)length;
#endif
}

void make_pages_present(void* start, std::size_t length) {
#ifdef MADV_POPULATE_WRITE
    madvise(start, length, MADV_POPULATE_WRITE);
#else
    (void)start;
    (void)length;
#endif
}

void grow_heap_at_once(std::size_t bytes) {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);  // large blocks from the heap, not from mmap
    mallopt(M_TRIM_THRESHOLD, 1 << 30);  // and kept there when freed
    const uintptr_t start = reinterpret_cast<uintptr_t>(sbrk(0));
    void* block = std::malloc(bytes);
    if (block == nullptr) return;
    // The trim threshold set above keeps the freed block in the heap, so the second sbrk(0) can
    // still see the growth.
    std::free(block);
    const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0));
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (start + page - 1) / page * page;
    constexpr uintptr_t kHuge = FreshPages::kHugePage;
    // Start is rounded up and end down, to stay inside the heap: growth from 3 MB to 9 MB gives 4
    // MB to 8 MB. A short growth can put huge_end below huge_first, hence the test before
    // subtracting.
    const uintptr_t huge_first = (start + kHuge - 1) / kHuge * kHuge;
    const uintptr_t huge_end = end / kHuge * kHuge;
    if (huge_end > huge_first) ask_for_huge_pages(reinterpret_cast<void*>(huge_first), huge_end - huge_first);
    if (end > first) make_pages_present(reinterpret_cast<void*>(first), end - first);
}

FreshPages::FreshPages(FreshPages&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), mapped_(std::exchange(other.mapped_, 0)) {}

FreshPages& FreshPages::operator=(FreshPages&& other) noexcept {
    if (this != &other) {
        free();
        bytes_ = std::exchange(other.bytes_, nullptr);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

void FreshPages::free() {
    if (mapped_ != 0) {
        munmap(bytes_, mapped_);
    } else {
        delete[] bytes_;
    }
    bytes_ = nullptr;
    mapped_ = 0;
}

bool FreshPages::allocate(std::size_t length, bool aligned) {
    // The old block goes first, so a failed allocation leaves the object empty.
    free();
    if (length < kLarge) {
        bytes_ = new (std::nothrow) uint8_t[length == 0 ? 1 : length];
        return bytes_ != nullptr;
    }
    // Rounding and slack together add less than two huge pages, so below this limit the sums
    // cannot overflow.
    if (!aligned || length > SIZE_MAX - 2 * kHugePage) {
        void* pages = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) return false;
        ask_for_huge_pages(pages, length);
        make_pages_present(pages, length);
        bytes_ = static_cast<uint8_t*>(pages);
        mapped_ = length;
        return true;
    }
    const std::size_t rounded = (length + kHugePage - 1) / kHugePage * kHugePage;
    // Mapped with a huge page of slack, then cut to the boundary.
    void* pages = mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(pages);
    // For 3 MB, rounded is 4 MB and 6 MB are mapped. If they start at 5 MB, the boundary is 6 MB:
    // 1 MB is cut in front and 1 MB from 10 MB on.
    const uintptr_t boundary = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (boundary > start) munmap(pages, boundary - start);
    munmap(reinterpret_cast<void*>(boundary + rounded), start + kHugePage - boundary);
    bytes_ = reinterpret_cast<uint8_t*>(boundary);
    ask_for_huge_pages(bytes_, rounded);
    make_pages_present(bytes_, rounded);
    mapped_ = rounded;
    return true;
}

bool memory_to_spare(std::size_t bytes) {
    // The pages are not touched, so the probe fills no memory.
    void* probe = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED) return false;
    munmap(probe, bytes);
    return true;
}
