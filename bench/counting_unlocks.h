// The worker benchmarks' pthread_mutex_unlock: it counts the unlocks made on the threads that ask
// for it, and hands every call to the C library's own. Linked into their executable alone.
#pragma once

namespace quellmoor::bench {

// Every guarded copy of a block ends with one unlock of its mutex, on the copying thread. Each
// counting thread counts into one of kCountingSlots slots (several workers, one slot each).
constexpr int kCountingSlots = 8;
void countUnlocksOnThisThread(int slot = 0);
long countedUnlocks(int slot = 0);

}  // namespace quellmoor::bench
