// The worker benchmarks' memcpy: it counts the copies of one size made on the threads that ask
// for it, and hands every call to the C library's own. Linked into their executable alone.
#pragma once

#include <atomic>
#include <cstddef>

namespace quellmoor::bench {

// Copies of exactly this many bytes, on threads that called countCopiesOnThisThread.
void countCopiesOfSize(std::size_t size);
void countCopiesOnThisThread();
long countedCopies();

}  // namespace quellmoor::bench
