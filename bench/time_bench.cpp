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

unsigned long long ticksOf(const timespec& time) {
    return static_cast<unsigned long long>(time.tv_sec) * 1000000000ULL +
           static_cast<unsigned long long>(time.tv_nsec);
}

// The floor of GetInSeconds: one reading of the clock as ticks, less the base ticks, times the
// seconds per tick, the two read from memory as the time base keeps them.
void GetInSeconds_clock_gettime(benchmark::State& state) {
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    unsigned long long base = ticksOf(start);
    double secondsPerTick = 1e-9;
    benchmark::DoNotOptimize(base);
    benchmark::DoNotOptimize(secondsPerTick);
    AllocationCounter counter;
    for (auto _ : state) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long span = static_cast<long long>(ticksOf(now) - base);
        benchmark::DoNotOptimize(static_cast<double>(span) * secondsPerTick);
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

// The floor of GetInTicks: one reading of the clock as one count of nanosecond ticks.
void GetInTicks_clock_gettime(benchmark::State& state) {
    AllocationCounter counter;
    for (auto _ : state) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        benchmark::DoNotOptimize(ticksOf(now));
    }
    counter.report(state);
}

}  // namespace

BENCHMARK(GetInSeconds_ours);
BENCHMARK(GetInSeconds_clock_gettime);
BENCHMARK(GetInSeconds_steady_clock);
BENCHMARK(GetInTicks_ours);
BENCHMARK(GetInTicks_clock_gettime);
