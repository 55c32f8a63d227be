// The clock against the calls a user would make instead.
#include <QuellmoorCommon/QuellmoorCommon.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <time.h>
#include <x86intrin.h>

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

using ClockGettime = int (*)(clockid_t, timespec*);

// The kernel's own clock_gettime in the vDSO, called directly rather than through the C library;
// null where the vDSO does not have it.
ClockGettime vdsoClockGettime() {
    static const ClockGettime function = [] {
        void* vdso = dlopen("linux-vdso.so.1", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
        return vdso ? reinterpret_cast<ClockGettime>(dlsym(vdso, "__vdso_clock_gettime")) : nullptr;
    }();
    return function;
}

// The floor of GetInSeconds: one reading of the clock as ticks, less the base ticks, times the
// seconds per tick, the two read from memory as the time base keeps them.
void GetInSeconds_vdso(benchmark::State& state) {
    const ClockGettime readClock = vdsoClockGettime();
    if (readClock == nullptr) return state.SkipWithError("no clock_gettime in the vDSO");
    timespec start;
    readClock(CLOCK_MONOTONIC, &start);
    unsigned long long base = ticksOf(start);
    double secondsPerTick = 1e-9;
    benchmark::DoNotOptimize(base);
    benchmark::DoNotOptimize(secondsPerTick);
    AllocationCounter counter;
    for (auto _ : state) {
        timespec now;
        readClock(CLOCK_MONOTONIC, &now);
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
void GetInTicks_vdso(benchmark::State& state) {
    const ClockGettime readClock = vdsoClockGettime();
    if (readClock == nullptr) return state.SkipWithError("no clock_gettime in the vDSO");
    AllocationCounter counter;
    for (auto _ : state) {
        timespec now;
        readClock(CLOCK_MONOTONIC, &now);
        benchmark::DoNotOptimize(ticksOf(now));
    }
    counter.report(state);
}

// The same through the C library, for context.
void GetInTicks_clock_gettime(benchmark::State& state) {
    AllocationCounter counter;
    for (auto _ : state) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        benchmark::DoNotOptimize(ticksOf(now));
    }
    counter.report(state);
}

// The processor's time-stamp counter, for context: no conversion to a clock, and without a fence
// a reading does not wait for the instructions before it.
void Clock_rdtsc(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(__rdtsc());
}

void Clock_lfence_rdtsc(benchmark::State& state) {
    for (auto _ : state) {
        _mm_lfence();
        benchmark::DoNotOptimize(__rdtsc());
    }
}

}  // namespace

BENCHMARK(GetInSeconds_ours);
BENCHMARK(GetInSeconds_vdso);
BENCHMARK(GetInSeconds_steady_clock);
BENCHMARK(GetInTicks_ours);
BENCHMARK(GetInTicks_vdso);
BENCHMARK(GetInTicks_clock_gettime);
BENCHMARK(Clock_rdtsc);
BENCHMARK(Clock_lfence_rdtsc);
