// The loop of every transform math row: one piece of work an iteration, the allocations it made
// reported beside its time.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>

#include "bench_inputs.h"
#include "counting_allocator.h"

namespace quellmoor::bench {

// work(i) on input i, the inputs taken in turn; no call waits for the one before.
template <class Work>
void onEachInput(benchmark::State& state, Work work) {
    std::size_t i = 0;
    AllocationCounter counter;
    for (auto _ : state) {
        work(i);
        i = next(i);
    }
    counter.report(state);
}

// work(i) on input i, the next index made to wait for the float work returns: each call's inputs
// then depend on the call before, so the calls run one after another (a NaN never comes out of
// these inputs, so the index is always next(i)).
template <class Work>
void onEachInputAfterTheLast(benchmark::State& state, Work work) {
    std::size_t i = 0;
    AllocationCounter counter;
    for (auto _ : state) {
        const float result = work(i);
        i = next(i) + static_cast<std::size_t>(result != result);
    }
    counter.report(state);
}

// work() on a whole batch an iteration, its stores kept; bench/run divides by the batch's size.
template <class Work>
void onEachBatch(benchmark::State& state, Work work) {
    AllocationCounter counter;
    for (auto _ : state) {
        work();
        benchmark::ClobberMemory();
    }
    counter.report(state);
}

}  // namespace quellmoor::bench
