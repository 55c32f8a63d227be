// The time base's process-wide state, zero when the library loads.
#pragma once

#include <atomic>

namespace quellmoor {

// Readings on any thread load the fields without a lock: `initialised` is set, with release,
// after the first initialisation stored the other two; initialisations are serialised by a mutex.
// A reading beside an Init sees the base before it or after it. The seconds per tick come from
// the counter's frequency, which stays what it was at the first initialisation unless its query
// starts or stops failing, so a reading never mixes two different ones in practice.
struct ClockState {
    std::atomic<bool> initialised;
    std::atomic<double> secondsPerTick;
    std::atomic<unsigned long long> baseTicks;
};

// Owned by system_time.cpp; tests of the static build reset it to start as a fresh load.
extern ClockState clockState;

// Back to the state at load: no base, the next reading initialises. Tests only, on one thread.
void resetClockState();

}  // namespace quellmoor
