// The time base's readings inline, for SystemTime's functions and the library's own hot paths
// (a profile scope reads the clock twice), which so pay no calls around the counter's query.
#pragma once

#include "clock_platform.h"
#include "clock_state.h"

namespace quellmoor {

// The first use's initialisation, out of line (system_time.cpp).
void initialiseClockUnlessAnotherThreadDid();

inline void initialiseClockOnFirstUse() {
    if (!clockState.initialised.load(std::memory_order_acquire)) {
        initialiseClockUnlessAnotherThreadDid();
    }
}

// The counter now, in ticks: the millisecond count where the counter's query fails.
inline unsigned long long clockTicksNow() {
    const clock_platform::CounterReading reading = clock_platform::queryCounter();
    if (reading.succeeded) return reading.ticks;
    return clock_platform::millisecondsSinceStart();
}

// Seconds from the base, once set, to `ticks`. A counter value behind the base gives a negative
// span, not the wrapped unsigned difference.
inline double clockSecondsFromBase(unsigned long long ticks) {
    const long long span =
        static_cast<long long>(ticks - clockState.baseTicks.load(std::memory_order_relaxed));
    return static_cast<double>(span) * clockState.secondsPerTick.load(std::memory_order_relaxed);
}

// SystemTime::GetInSeconds(): the base set first, so that the first reading is not behind it.
inline double clockSecondsNow() {
    initialiseClockOnFirstUse();
    return clockSecondsFromBase(clockTicksNow());
}

// SystemTime::GetInSeconds(ticks).
inline double clockSecondsAt(unsigned long long ticks) {
    initialiseClockOnFirstUse();
    return clockSecondsFromBase(ticks);
}

}  // namespace quellmoor
