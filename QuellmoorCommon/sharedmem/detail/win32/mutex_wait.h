// The block's mutex on Windows: a named kernel mutex, whose wait is a kernel call anyway, so its
// calls live in shared_memory_win32.cpp.
#pragma once

#include <QuellmoorCommon/sharedmem/detail/mutex_outcome.h>

#include <chrono>

namespace quellmoor::sharedmem {

MutexWait waitForMutex(void* mutex, std::chrono::nanoseconds limit, Acquisition acquisition);
// The kernel hands the released mutex to the thread that waited longest.
inline bool goesBeforeWaiter(void*) { return false; }
inline bool keepForOneMorePass(void*) { return false; }
void releaseMutex(void* mutex);
void makeMutexConsistent(void* mutex);

}  // namespace quellmoor::sharedmem
