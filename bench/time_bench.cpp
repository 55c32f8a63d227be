// The clock against the calls a user would make instead.
#include <QuellmoorCommon/QuellmoorCommon.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>

#include "counting_allocator.h"

namespace {

using quellmoor::bench::AllocationCounter;

void GetInSeconds_ours(benchmark::State& state) {
    SystemTime::GetInSeconds();  // the first reading sets the base
    AllocationCounter counter;
    for (auto _ : state) benchmark::DoNotOptimize(SystemTime::GetInSeconds());
    counter.report(state);
}

void GetInSeconds_clock_gettime(benchmark::State& state) {
    AllocationCounter counter;
    for (auto _ : state) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        benchmark::DoNotOptimize(static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9);
    }
    counter.report(state);
}

void GetInSeconds_steady_clock(benchmark::State& state) {
    AllocationCounter counter;
    for (auto _ : state) benchmark::DoNotOptimize(std::chrono::steady_clock::now());
    counter.report(state);
}

void GetInTicks_ours(benchmark::State& state) {
    AllocationCounter counter;
    for (auto _ : state) benchmark::DoNotOptimize(SystemTime::GetInTicks());
    counter.report(state);
}

void GetInTicks_clock_gettime(benchmark::State& state) {
    AllocationCounter counter;
    for (auto _ : state) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        benchmark::DoNotOptimize(now);
    }
    counter.report(state);
}

}  // namespace

BENCHMARK(GetInSeconds_ours);
BENCHMARK(GetInSeconds_clock_gettime);
BENCHMARK(GetInSeconds_steady_clock);
BENCHMARK(GetInTicks_ours);
BENCHMARK(GetInTicks_clock_gettime);
