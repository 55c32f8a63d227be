// The named objects under a shared memory block, one implementation per platform.
// Handles are opaque pointers; empty (nullptr) means the object is not there.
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

// Creates the named object of `size` bytes, or opens the existing one of that name.
void* openSharedObject(const char* name, int size);

// Maps `size` bytes of the object read-write; empty when the object holds fewer.
void* mapSharedView(void* sharedObject, int size);

// Creates the named mutex, not owned, or opens the existing one.
void* openMutex(const char* name);

// The mutex's wait, release and mending:
//   waitForMutex(mutex, limit): waits at most `limit` for the calling thread to own the mutex;
//   releaseMutex(mutex): gives up one level of the calling thread's ownership, and changes
//     nothing for a non-owner;
//   makeMutexConsistent(mutex): after an abandoned acquisition, marks the guarded state usable.
// Each platform declares them in its own mutex_calls.h (detail/<platform>/, chosen by the build):
// a Windows wait is a kernel call anyway; POSIX's are inline.

}  // namespace quellmoor::sharedmem

#include "mutex_calls.h"
