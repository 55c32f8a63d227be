// The time base's process-wide state, zero when the library loads.
#pragma once

namespace quellmoor {

struct ClockState {
    bool initialised;
    double secondsPerTick;
    unsigned long long baseTicks;
};

// Owned by system_time.cpp; tests of the static build zero it to start as a fresh load.
extern ClockState clockState;

}  // namespace quellmoor
