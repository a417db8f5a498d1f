// Fresh memory that a run fills at once and reads many times (a font file
// read into memory, a copy of a large table, the heap a long line is shaped
// in): asked for as huge pages where the kernel has them, and made present
// in one call, since page by page the faults of fresh memory cost several
// times the filling.
#ifndef ZELK_BASE_MEMORY_PAGES_H
#define ZELK_BASE_MEMORY_PAGES_H

#include <cstddef>
#include <cstdint>

// Asks for [start, start + length) as huge pages, where the kernel has them.
void ask_for_huge_pages(void* start, std::size_t length);

// Makes [start, start + length) present, writable, in one call.
void make_pages_present(void* start, std::size_t length);

// Grows malloc's heap by about `bytes` at once and makes it present, huge
// pages where whole 2 MB stretches of it allow: malloc then serves the run
// from those pages and keeps them (a long line is shaped in the same
// memory as the line before it). HarfBuzz goes over its buffers many
// times, and on small pages nearly a third of its time went to the page
// walks. Nothing when the memory cannot be had.
void grow_heap_at_once(std::size_t bytes);

// Whether `bytes` of fresh memory could be had now: asked of the kernel as
// memory of the process's own (counted against its limits on address
// space and data, and against the commit charge) and given back at once.
// A library that answers only "failed" (the loader, fontconfig) is asked
// after such a failure whether memory was what it lacked.
bool memory_to_spare(std::size_t bytes);

// A block of fresh memory, freed with the object. A small block comes from
// the heap; from 256 kB on, pages of its own, made present in one call
// (huge where whole 2 MB stretches of them allow); a block asked for as
// `aligned` (one a run keeps whole, such as a font file) is laid on 2 MB
// boundaries, so that all of it can be huge pages: reading a file into
// small fresh pages took four times as long.
class FreshPages {
public:
    static constexpr std::size_t kLarge = 256 * 1024;
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;

    FreshPages() = default;
    ~FreshPages() { free(); }
    FreshPages(FreshPages&& other) noexcept;
    FreshPages& operator=(FreshPages&& other) noexcept;
    FreshPages(const FreshPages&) = delete;
    FreshPages& operator=(const FreshPages&) = delete;

    // `length` bytes (at least one); false when the memory cannot be had.
    bool allocate(std::size_t length, bool aligned = false);
    uint8_t* bytes() const { return bytes_; }

private:
    void free();

    uint8_t* bytes_ = nullptr;
    std::size_t mapped_ = 0;  // what munmap takes back; 0: from the heap
};

#endif
