// A replaced operator new for the test executable that links failing_allocations.cpp:
// allocations of at least a set size fail on demand.
#pragma once

#include <cstddef>

class FailingAllocations {
  public:
    // While alive, allocations of `bytes` or more throw std::bad_alloc.
    explicit FailingAllocations(std::size_t bytes);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};
