// The time base's counters on Windows: the performance counter, GetTickCount64 as the fallback.
#include <windows.h>

#include "detail/clock_platform.h"

namespace quellmoor::clock_platform {

bool queryCounterFrequency(unsigned long long& ticksPerSecond) {
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency)) return false;
    ticksPerSecond = static_cast<unsigned long long>(frequency.QuadPart);
    return true;
}

CounterReading queryCounter() {
    LARGE_INTEGER counter;
    if (!QueryPerformanceCounter(&counter)) return {0, false};
    return {static_cast<unsigned long long>(counter.QuadPart), true};
}

unsigned long long millisecondsSinceStart() { return GetTickCount64(); }

}  // namespace quellmoor::clock_platform
