// Heap allocations made through the global operator new of this executable, the library's own
// included (its calls resolve to the replacement below), on the calling thread.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace quellmoor::bench {

std::uint64_t allocationCount();

// Records allocations per iteration of the loop that ran between construction and report().
class AllocationCounter {
  public:
    AllocationCounter() : start_(allocationCount()) {}
    void report(benchmark::State& state) const {
        const double made = static_cast<double>(allocationCount() - start_);
        state.counters["allocations"] = benchmark::Counter(
            made / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1));
    }

  private:
    std::uint64_t start_;
};

}  // namespace quellmoor::bench
