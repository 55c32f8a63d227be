// The time base's counters on POSIX: CLOCK_MONOTONIC in nanoseconds, CLOCK_BOOTTIME in
// milliseconds as the fallback.
#include <time.h>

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
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return {0, false};
    return {nanoseconds(now), true};
}

unsigned long long millisecondsSinceStart() {
    timespec now;
    if (clock_gettime(kMillisecondClock, &now) != 0) return 0;
    return nanoseconds(now) / kNanosecondsPerMillisecond;
}

}  // namespace quellmoor::clock_platform
