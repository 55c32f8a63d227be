// A clock platform under the tests' control: set the counters, make each query fail.
#pragma once

namespace fake_clock {

struct Controls {
    bool frequencyFails = false;
    bool counterFails = false;
    unsigned long long frequency = 1000000000ULL;
    unsigned long long counter = 0;      // the next counter reading
    unsigned long long counterStep = 0;  // added to counter after every reading
    unsigned long long milliseconds = 0;
    int frequencyQueries = 0;
    int counterQueries = 0;
};

extern Controls controls;

// Default controls and an uninitialised time base, as when the library has just loaded.
void startAsFreshLoad();

}  // namespace fake_clock
