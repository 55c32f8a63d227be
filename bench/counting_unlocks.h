// The worker benchmarks' pthread_mutex_unlock: it counts the unlocks made on the threads that ask
// for it, and hands every call to the C library's own. Linked into their executable alone.
#pragma once

namespace quellmoor::bench {

// Every guarded copy of a block ends with one unlock of its mutex, on the copying thread.
void countUnlocksOnThisThread();
long countedUnlocks();

}  // namespace quellmoor::bench
