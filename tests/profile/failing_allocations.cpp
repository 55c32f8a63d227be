// In a file of its own, so that no caller inlines the replaced operators.
#include "failing_allocations.h"

#include <cstdlib>
#include <new>

namespace {

std::size_t failingFrom = 0;  // 0: every allocation succeeds

}  // namespace

FailingAllocations::FailingAllocations(std::size_t bytes) { failingFrom = bytes; }

FailingAllocations::~FailingAllocations() { failingFrom = 0; }

void* operator new(std::size_t size) {
    if (failingFrom != 0 && size >= failingFrom) throw std::bad_alloc();
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

void operator delete(void* memory) noexcept { std::free(memory); }

void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

// Arrays too, which a sanitizer's runtime would otherwise serve without passing through the above.
void* operator new[](std::size_t size) { return operator new(size); }

void operator delete[](void* memory) noexcept { operator delete(memory); }

void operator delete[](void* memory, std::size_t) noexcept { operator delete(memory); }
