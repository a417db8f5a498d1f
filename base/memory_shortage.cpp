#include "base/memory_shortage.h"

#include <atomic>

namespace {

// Set once, never cleared: a library that went without memory may have
// kept what it made then.
std::atomic<bool> ran_short{false};
std::atomic<bool> watched{false};

}  // namespace

void note_memory_shortage() { ran_short.store(true, std::memory_order_relaxed); }

bool memory_ran_short() { return ran_short.load(std::memory_order_relaxed); }

void note_memory_watched() { watched.store(true, std::memory_order_relaxed); }

bool memory_watched() { return watched.load(std::memory_order_relaxed); }
