// What every platform's mutex wait answers, and the limit of a wait without one. Each platform's
// wait, release and mending are in detail/<platform>/mutex_wait.h:
//   waitForMutex(mutex, limit, acquisition): waits at most `limit` for the calling thread to own
//     the mutex, as a single acquisition or as one pass of a worker, which lets a single
//     acquisition that waits have the mutex after at most one more pass (where the platform
//     does not hand a released mutex to its waiter anyway);
//   keepForOneMorePass(mutex): the holder at the end of a worker pass: true when the worker is
//     to copy once more before it lets go, the pass a single acquisition that began waiting
//     meanwhile lets go first (false where the platform hands the mutex to its waiter);
//   releaseMutex(mutex): gives up one level of the calling thread's ownership, and changes
//     nothing for a non-owner;
//   makeMutexConsistent(mutex): after an abandoned acquisition, marks the guarded state usable.
#pragma once

#include <chrono>

namespace quellmoor::sharedmem {

// How a wait for the mutex ended.
enum class MutexWait {
    Acquired,   // the calling thread owns the mutex
    Abandoned,  // owned, but its previous owner ended while holding it
    TimedOut,
    Failed
};

// Who asks for the mutex: Read, Write, LockMutex and WaitMutex (and a peer's lock) are single
// acquisitions, and a ThreadRead or ThreadWrite worker asks once per pass; a worker whose pass
// was the one a single acquisition let go first stands back for its next: another waiting
// worker has the mutex before it.
enum class Acquisition { Single, WorkerPass, WorkerPassStandingBack };

// Passed as the limit of waitForMutex for a wait that ends only by acquisition.
constexpr std::chrono::nanoseconds kNoTimeLimit = std::chrono::nanoseconds::max();

}  // namespace quellmoor::sharedmem
