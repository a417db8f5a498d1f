// Fresh memory that a run fills at once and reads many times (a font file
// read into memory, a copy of a large table): asked for as huge pages where
// the kernel has them, and made present in one call, since page by page the
// faults of fresh memory cost several times the filling.
#ifndef ZELK_BASE_MEMORY_PAGES_H
#define ZELK_BASE_MEMORY_PAGES_H

#include <sys/mman.h>

#include <cstddef>

inline void make_pages_present(void* pages, std::size_t length) {
#ifdef MADV_HUGEPAGE
    madvise(pages, length, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    madvise(pages, length, MADV_POPULATE_WRITE);
#else
    (void)pages;
    (void)length;
#endif
}

#endif
