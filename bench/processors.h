// Where the benchmarks of two processes run: a pair of processors, and pinning to one of them.
#pragma once

#include <sched.h>

namespace quellmoor::bench {

// The last two processors this process may run on (the first ones take more of the system's
// interrupts): the two sides of every exchange sit on the same two, so neither a migration nor the
// scheduler's choice of processors differs between the pairs.
struct ProcessorPair {
    int parent = -1, child = -1;
};

inline ProcessorPair processorPair() {
    cpu_set_t allowed;
    ProcessorPair pair;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return pair;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && pair.child < 0; --cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        (pair.parent < 0 ? pair.parent : pair.child) = cpu;
    }
    return pair;
}

inline void runOn(int cpu) {
    if (cpu < 0) return;
    cpu_set_t only;
    CPU_ZERO(&only);
    CPU_SET(cpu, &only);
    sched_setaffinity(0, sizeof only, &only);
}

// Both processors of the pair.
inline void runOn(const ProcessorPair& pair) {
    if (pair.parent < 0 || pair.child < 0) return;
    cpu_set_t both;
    CPU_ZERO(&both);
    CPU_SET(pair.parent, &both);
    CPU_SET(pair.child, &both);
    sched_setaffinity(0, sizeof both, &both);
}

// While alive, this thread runs on one processor, or on the two of a pair, and so do the threads
// and processes it starts meanwhile; then it runs again where it ran before.
class PinnedTo {
  public:
    explicit PinnedTo(int cpu) : restorable_(sched_getaffinity(0, sizeof before_, &before_) == 0) {
        runOn(cpu);
    }
    explicit PinnedTo(const ProcessorPair& pair)
        : restorable_(sched_getaffinity(0, sizeof before_, &before_) == 0) {
        runOn(pair);
    }
    ~PinnedTo() {
        if (restorable_) sched_setaffinity(0, sizeof before_, &before_);
    }
    PinnedTo(const PinnedTo&) = delete;
    PinnedTo& operator=(const PinnedTo&) = delete;

  private:
    cpu_set_t before_;
    bool restorable_;
};

}  // namespace quellmoor::bench
