// The time base's counters on POSIX: CLOCK_MONOTONIC in nanoseconds, CLOCK_BOOTTIME in
// milliseconds as the fallback.
#include <dlfcn.h>
#include <time.h>

#include <atomic>

#include "detail/clock_platform.h"

namespace quellmoor::clock_platform {
namespace {

constexpr unsigned long long kNanosecondsPerSecond = 1000000000ULL;
constexpr unsigned long long kNanosecondsPerMillisecond = 1000000ULL;

#if defined(CLOCK_BOOTTIME)
constexpr clockid_t kMillisecondClock = CLOCK_BOOTTIME;
#else
constexpr clockid_t kMillisecondClock = CLOCK_MONOTONIC;  // systems without a boot-time clock
#endif

unsigned long long nanoseconds(const timespec& time) {
    return static_cast<unsigned long long>(time.tv_sec) * kNanosecondsPerSecond +
           static_cast<unsigned long long>(time.tv_nsec);
}

using ClockReader = int (*)(clockid_t, timespec*);

// The kernel's clock_gettime in the vDSO, which the C library's only forwards to; the C
// library's where no vDSO has it.
ClockReader kernelClockReader() {
#if defined(__linux__)
    if (void* vdso = dlopen("linux-vdso.so.1", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD)) {
        void* const found = dlsym(vdso, "__vdso_clock_gettime");
        dlclose(vdso);  // the vDSO stays mapped for the life of the process
        if (found != nullptr) return reinterpret_cast<ClockReader>(found);
    }
#endif
    return &clock_gettime;
}

int readAfterLookingUp(clockid_t clock, timespec* time);

// Looked up on the first reading; threads that race to it all store the same function.
std::atomic<ClockReader> readClock{&readAfterLookingUp};

int readAfterLookingUp(clockid_t clock, timespec* time) {
    const ClockReader reader = kernelClockReader();
    readClock.store(reader, std::memory_order_relaxed);
    return reader(clock, time);
}

// Looked up when the library loads as well, so that a host's first reading, in a signal handler
// say, calls no dlopen; a reading in another object's static initializer may come first, and
// looks it up itself.
const bool kLookedUpAtLoad =
    (readClock.store(kernelClockReader(), std::memory_order_relaxed), true);

}  // namespace

// The counter counts nanoseconds; the query stands for the clock being there at all.
bool queryCounterFrequency(unsigned long long& ticksPerSecond) {
    timespec resolution;
    if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) return false;
    ticksPerSecond = kNanosecondsPerSecond;
    return true;
}

CounterReading queryCounter() {
    timespec now;
    if (readClock.load(std::memory_order_relaxed)(CLOCK_MONOTONIC, &now) != 0) return {0, false};
    return {nanoseconds(now), true};
}

unsigned long long millisecondsSinceStart() {
    timespec now;
    if (clock_gettime(kMillisecondClock, &now) != 0) return 0;
    return nanoseconds(now) / kNanosecondsPerMillisecond;
}

}  // namespace quellmoor::clock_platform
