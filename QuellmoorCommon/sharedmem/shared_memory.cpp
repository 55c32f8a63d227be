// The block's logic: open, the worker loops, the guarded and unguarded copies, the mutex calls.
// The named objects themselves come from shared_memory_platform.h.
#include <QuellmoorCommon/debug/Debug.h>
#include <QuellmoorCommon/sharedmem/SharedMemory.h>

#include <chrono>
#include <cstring>

#include "detail/shared_memory_platform.h"

namespace {

using namespace quellmoor::sharedmem;
using std::chrono::nanoseconds;

constexpr nanoseconds kWorkerWait = std::chrono::milliseconds(16);

bool isKnownType(QMSharedMemType type) {
    return type == QMSharedMemRead || type == QMSharedMemWrite || type == QMSharedMemReadWrite;
}

const char* failureFormat(QMSharedMemType type) {
    switch (type) {
        case QMSharedMemRead:
            return "Failed to open %s for read\n";
        case QMSharedMemWrite:
            return "Failed to open %s for write\n";
        default:
            return "Failed to open %s for readwrite\n";
    }
}

const char* successFormat(QMSharedMemType type) {
    switch (type) {
        case QMSharedMemRead:
            return "Opened %s for read\n";
        case QMSharedMemWrite:
            return "Opened %s for write\n";
        default:
            return "Opened %s for readwrite\n";
    }
}

bool isGivenName(const char* name) { return name != nullptr && name[0] != '\0'; }

// A null name still goes to the log as a string, so a printing Debug::Log never reads null.
const char* nameForLog(const char* name) { return name != nullptr ? name : ""; }

// Acquires the mutex for the calling thread within `limit`. An acquisition from a dead owner is
// never used: it is made consistent and given back, and the wait goes on with what is left.
bool acquireMutex(void* mutex, nanoseconds limit) {
    // Only a timed wait needs the clock, and only once an abandoned acquisition cut it short.
    std::chrono::steady_clock::time_point start;
    if (limit != kNoTimeLimit) start = std::chrono::steady_clock::now();
    nanoseconds remaining = limit;
    for (;;) {
        switch (waitForMutex(mutex, remaining)) {
            case MutexWait::Acquired:
                return true;
            case MutexWait::Abandoned:
                makeMutexConsistent(mutex);
                releaseMutex(mutex);
                if (limit != kNoTimeLimit) {
                    const nanoseconds spent = std::chrono::steady_clock::now() - start;
                    remaining = spent < limit ? limit - spent : nanoseconds::zero();
                }
                break;
            case MutexWait::TimedOut:
            case MutexWait::Failed:
                return false;
        }
    }
}

enum class Direction { SharedToLocal, LocalToShared };

// One copy of the block's bytes, worked out before the mutex is taken so that the mutex is held
// for the copy alone. Empty (no bytes) when there is no view, no local buffer or no size.
struct BlockCopy {
    void* target = nullptr;
    const void* source = nullptr;
    std::size_t size = 0;

    void run() const {
        if (size != 0) std::memcpy(target, source, size);
    }
};

BlockCopy copyOf(const QMSharedMemory& block, Direction direction) {
    if (block.sharedView == nullptr || block.localBuffer == nullptr || block.bufferSize <= 0) {
        return {};
    }
    const auto size = static_cast<std::size_t>(block.bufferSize);
    if (direction == Direction::SharedToLocal) return {block.localBuffer, block.sharedView, size};
    return {block.sharedView, block.localBuffer, size};
}

void guardedCopy(QMSharedMemory& block, Direction direction, nanoseconds limit) {
    if (block.mutexHandle == nullptr) return;
    const BlockCopy copy = copyOf(block, direction);
    if (!acquireMutex(block.mutexHandle, limit)) return;
    copy.run();
    releaseMutex(block.mutexHandle);
}

void runWorker(QMSharedMemory& block, Direction direction) {
    while (block.initializedFlag.load()) {
        guardedCopy(block, direction, kWorkerWait);
    }
}

void copyFields(QMSharedMemory& target, const QMSharedMemory& source) {
    target.sharedName = source.sharedName;
    target.mutexName = source.mutexName;
    target.bufferSize = source.bufferSize;
    target.initializedFlag.store(source.initializedFlag.load());
    target.mapHandle = source.mapHandle;
    target.mutexHandle = source.mutexHandle;
    target.sharedView = source.sharedView;
    target.localBuffer = source.localBuffer;
    target.memType = source.memType;
    target.workerThread = source.workerThread;
}

}  // namespace

QMSharedMemory::QMSharedMemory(const char* sharedName, const char* mutexName,
                               QMSharedMemType memType, void* localBuffer, int bufferSize)
    : sharedName(sharedName),
      mutexName(mutexName),
      bufferSize(bufferSize),
      initializedFlag(false),
      mapHandle(nullptr),
      mutexHandle(nullptr),
      sharedView(nullptr),
      localBuffer(localBuffer),
      memType(memType),
      workerThread(nullptr) {
    // An unknown type opens nothing and says nothing.
    if (!isKnownType(memType)) return;

    if (isGivenName(sharedName) && bufferSize > 0) {
        mapHandle = openSharedObject(sharedName, bufferSize);
    }
    if (mapHandle == nullptr) {
        Debug::Log(failureFormat(memType), nameForLog(sharedName));
        return;
    }

    sharedView = mapSharedView(mapHandle, bufferSize);
    // The mutex is opened even when the view failed; without one the block still copies unguarded.
    if (isGivenName(mutexName)) mutexHandle = openMutex(mutexName);

    if (sharedView == nullptr) {
        Debug::Log(failureFormat(memType), sharedName);
        return;
    }
    Debug::Log(successFormat(memType), sharedName);
    initializedFlag.store(true);
}

QMSharedMemory& QMSharedMemory::operator=(const QMSharedMemory& other) {
    copyFields(*this, other);
    return *this;
}

QMSharedMemory& QMSharedMemory::operator=(QMSharedMemory&& other) {
    copyFields(*this, other);
    return *this;
}

void QMSharedMemory::Destroy() {
    if (!initializedFlag.exchange(false)) return;
    if (workerThread == nullptr) return;
    // A failing join throws std::system_error and leaves the thread object in place.
    workerThread->join();
    delete workerThread;
    workerThread = nullptr;
}

void QMSharedMemory::ThreadRead() { runWorker(*this, Direction::SharedToLocal); }

void QMSharedMemory::ThreadWrite() { runWorker(*this, Direction::LocalToShared); }

void QMSharedMemory::Read() { guardedCopy(*this, Direction::SharedToLocal, kNoTimeLimit); }

void QMSharedMemory::Write() { guardedCopy(*this, Direction::LocalToShared, kNoTimeLimit); }

void QMSharedMemory::ReadUnsafe() { copyOf(*this, Direction::SharedToLocal).run(); }

void QMSharedMemory::WriteUnsafe() { copyOf(*this, Direction::LocalToShared).run(); }

void QMSharedMemory::LockMutex() {
    if (mutexHandle != nullptr) acquireMutex(mutexHandle, kNoTimeLimit);
}

void QMSharedMemory::UnlockMutex() {
    if (mutexHandle != nullptr) releaseMutex(mutexHandle);
}

void QMSharedMemory::FreeMutex() { UnlockMutex(); }

bool QMSharedMemory::WaitMutex() {
    if (mutexHandle == nullptr) return false;
    return acquireMutex(mutexHandle, kWorkerWait);
}

bool QMSharedMemory::IsInitialized() { return initializedFlag.load(); }
