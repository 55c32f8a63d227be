// The worker benchmarks' pthread_mutex_clocklock and pthread_mutex_unlock: they count the unlocks
// made on the threads that ask for it and time the copies between their locks and unlocks, and
// hand every call to the C library's own. Linked into their executable alone.
#pragma once

namespace quellmoor::bench {

// Every guarded copy of a block ends with one unlock of its mutex, on the copying thread; only
// the unlocks of the mutex that the thread last took with pthread_mutex_clocklock count. Each
// counting thread counts into one of kCountingSlots slots (several workers, one slot each). The
// slots live in memory that processes forked later share, so a peer's worker counts into them
// too.
constexpr int kCountingSlots = 8;
void countUnlocksOnThisThread(int slot = 0);
long countedUnlocks(int slot = 0);

// The copies that counting threads make under the mutex, each timed from the lock before it (or
// the nested lock that a worker takes for its second copy) to the next lock or unlock. Each slot
// keeps the latest kKeptCopyTimes; a mark is where every slot's count stands.
constexpr int kKeptCopyTimes = 4096;
struct CopyTimesMark {
    long timed[kCountingSlots];
};
CopyTimesMark markCopyTimes();
// The median and 99th percentile of the copies timed between two marks, in nanoseconds; 0 when
// there were none.
struct CopyTimes {
    double median = 0.0;
    double p99 = 0.0;
};
CopyTimes copyTimesBetween(const CopyTimesMark& from, const CopyTimesMark& to);

}  // namespace quellmoor::bench
