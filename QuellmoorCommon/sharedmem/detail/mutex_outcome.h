// What every platform's mutex wait answers, and the limit of a wait without one. Each platform's
// wait, release and mending are in detail/<platform>/mutex_wait.h:
//   waitForMutex(mutex, limit, waitersFirst): waits at most `limit` for the calling thread to own
//     the mutex; with `waitersFirst`, a thread of any process that is already waiting for it gets
//     it first (where the platform does not hand a released mutex to its waiter anyway);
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

// Passed as the limit of waitForMutex for a wait that ends only by acquisition.
constexpr std::chrono::nanoseconds kNoTimeLimit = std::chrono::nanoseconds::max();

}  // namespace quellmoor::sharedmem
