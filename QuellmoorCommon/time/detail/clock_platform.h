// The platform's counters under the time base: one implementation per platform, chosen by CMake.
#pragma once

namespace quellmoor::clock_platform {

// Writes the counter's ticks per second; false when the query fails.
bool queryCounterFrequency(unsigned long long& ticksPerSecond);

// One reading of the high-resolution counter. Returned by value, in registers, so a reading does
// not pass through memory on its way to the caller.
struct CounterReading {
    unsigned long long ticks;
    bool succeeded;
};

// The high-resolution counter now; `succeeded` is false when the query fails.
CounterReading queryCounter();

// Milliseconds since the system started: the fallback when the counter query fails.
unsigned long long millisecondsSinceStart();

}  // namespace quellmoor::clock_platform
