// The loop of every transform math row: one piece of work an iteration, the allocations it made
// reported beside its time.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <type_traits>

#include "bench_inputs.h"
#include "counting_allocator.h"

namespace quellmoor::bench {

// work(i) on input i, the inputs taken in turn; a work that returns a float makes the next index
// wait for it, so that each call's inputs depend on the call before and the calls run one after
// another (a NaN never comes out of these inputs, so the index is always next(i)). A work that
// takes no index is a whole batch, its stores kept; bench/run divides by the batch's size.
template <class Work>
void rowLoop(benchmark::State& state, Work work) {
    AllocationCounter counter;
    if constexpr (!std::is_invocable_v<Work&, std::size_t>) {
        for (auto _ : state) {
            work();
            benchmark::ClobberMemory();
        }
    } else {
        std::size_t i = 0;
        for (auto _ : state) {
            if constexpr (std::is_void_v<std::invoke_result_t<Work&, std::size_t>>) {
                work(i);
                i = next(i);
            } else {
                const float result = work(i);
                i = next(i) + static_cast<std::size_t>(result != result);
            }
        }
    }
    counter.report(state);
}

}  // namespace quellmoor::bench
