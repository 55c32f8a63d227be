// No <cstring> here: this file defines memcpy itself. The executable exports it, so the library's
// calls (through its PLT) come here; __memcpy_chk is the C library's, whose own memcpy it uses.
#include "counting_memcpy.h"

extern "C" void* __memcpy_chk(void* target, const void* source, std::size_t size,
                              std::size_t targetSize) noexcept;

namespace quellmoor::bench {
namespace {

std::atomic<std::size_t> countedSize{0};
std::atomic<long> counted{0};
thread_local bool countingHere = false;

}  // namespace

void countCopiesOfSize(std::size_t size) { countedSize.store(size); }

void countCopiesOnThisThread() { countingHere = true; }

long countedCopies() { return counted.load(); }

}  // namespace quellmoor::bench

extern "C" __attribute__((visibility("default"))) void* memcpy(void* target, const void* source,
                                                               std::size_t size) noexcept {
    using namespace quellmoor::bench;
    if (countingHere && size == countedSize.load(std::memory_order_relaxed)) {
        counted.fetch_add(1, std::memory_order_relaxed);
    }
    return __memcpy_chk(target, source, size, static_cast<std::size_t>(-1));
}
