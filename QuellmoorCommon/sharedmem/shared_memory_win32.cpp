// Win32 objects under a shared memory block: a paging-file mapping and a named kernel mutex,
// both under the names the host gives, unchanged.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <chrono>

#include "detail/shared_memory_platform.h"
#include "detail/win32/mutex_wait.h"

namespace quellmoor::sharedmem {

ObjectOpening openSharedObject(const char* name, int size) {
    ObjectOpening opening;
    if (name == nullptr || name[0] == '\0' || size <= 0) return opening;
    opening.handle = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        static_cast<DWORD>(size), name);
    opening.created = opening.handle != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
    return opening;
}

// Fails when the existing object is smaller than `size`. The mapping's handle stays the block's.
void* mapSharedView(void*& object, int size, OpenProblem&) {
    if (object == nullptr || size <= 0) return nullptr;
    return MapViewOfFile(object, FILE_MAP_ALL_ACCESS, 0, 0, static_cast<SIZE_T>(size));
}

// The object goes with its last handle, so closing this one removes what this open created.
void discardSharedObject(const char*, void* object, void* view, int, bool) {
    if (view != nullptr) UnmapViewOfFile(view);
    if (object != nullptr) CloseHandle(object);
}

MutexOpening openMutex(const char* name) {
    MutexOpening opening;
    if (name == nullptr || name[0] == '\0') return opening;
    opening.handle = CreateMutexA(nullptr, FALSE, name);
    return opening;
}

// A Windows mutex that is released while a thread waits for it goes to that thread: nobody can
// take it back from under the waiter, so a worker pass waits as any acquisition does.
MutexWait waitForMutex(void* mutex, std::chrono::nanoseconds limit, Acquisition) {
    DWORD milliseconds = INFINITE;
    if (limit != kNoTimeLimit) {
        // Rounded up, so a limit below a millisecond still waits rather than only polling.
        const auto rounded = std::chrono::ceil<std::chrono::milliseconds>(
            std::max(limit, std::chrono::nanoseconds::zero()));
        milliseconds = static_cast<DWORD>(
            std::min<long long>(rounded.count(), static_cast<long long>(INFINITE) - 1));
    }
    switch (WaitForSingleObject(mutex, milliseconds)) {
        case WAIT_OBJECT_0:
            return MutexWait::Acquired;
        case WAIT_ABANDONED:
            return MutexWait::Abandoned;
        case WAIT_TIMEOUT:
            return MutexWait::TimedOut;
        default:
            return MutexWait::Failed;
    }
}

// ReleaseMutex itself fails, changing nothing, when the calling thread is not the owner.
void releaseMutex(void* mutex) { ReleaseMutex(mutex); }

// A Windows mutex needs nothing to be usable again after WAIT_ABANDONED.
void makeMutexConsistent(void*) {}

}  // namespace quellmoor::sharedmem
