// The block's logic: open, the worker loops, the guarded and unguarded copies, the mutex calls.
// The named objects come from shared_memory_platform.h, the mutex's wait from the platform's
// mutex_wait.h.
#include <QuellmoorCommon/debug/Debug.h>
#include <QuellmoorCommon/sharedmem/SharedMemory.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "detail/block_bytes.h"
#include "detail/shared_memory_platform.h"
#include "detail/worker_line.h"
#if defined(_WIN32)
#include "detail/win32/mutex_wait.h"
#else
#include "detail/posix/mutex_wait.h"
#endif

// Keeps the rare paths of a wait out of the inline one.
#if defined(_MSC_VER)
#define QUELLMOOR_NOINLINE __declspec(noinline)
#else
#define QUELLMOOR_NOINLINE __attribute__((noinline))
#endif

namespace {

using namespace quellmoor::sharedmem;
using std::chrono::nanoseconds;

constexpr nanoseconds kWorkerWait = std::chrono::milliseconds(16);

bool isKnownType(QMSharedMemType type) {
    return type == QMSharedMemRead || type == QMSharedMemWrite || type == QMSharedMemReadWrite;
}

// The word the open messages give for the type.
const char* typeWord(QMSharedMemType type) {
    switch (type) {
        case QMSharedMemRead:
            return "read";
        case QMSharedMemWrite:
            return "write";
        default:
            return "readwrite";
    }
}

constexpr char kFailureFormat[] = "Failed to open %s for %s\n";
constexpr char kSuccessFormat[] = "Opened %s for %s\n";

bool isGivenName(const char* name) { return name != nullptr && name[0] != '\0'; }

// A null name still goes to the log as a string, so a printing Debug::Log never reads null.
const char* nameForLog(const char* name) { return name != nullptr ? name : ""; }

// What the block tells the log after the open, each with the shared object's name (never the
// mutex's). The names are the caller's strings, read only while the constructor runs, so each
// opened mutex gets a note of its block's name: a list that only grows, one entry per open, as
// the handles themselves are never released. It is read only on these rare paths.
constexpr char kUnusableMutexFormat[] =
    "The mutex of %s cannot be taken: nothing is copied under it\n";
constexpr char kRecoveredMutexFormat[] =
    "The mutex of %s was held by a thread that ended; it is free again, and the bytes may be "
    "torn\n";
constexpr char kOtherPidNamespaceFormat[] =
    "No mutex for %s: its mutex object was made in another PID namespace\n";
constexpr char kUncheckedNamespaceFormat[] =
    "The mutex of %s was made by a process that could not tell its PID namespace: a peer in "
    "another one would not be caught\n";
constexpr char kNoRoomForBytesFormat[] = "No room for the bytes of %s\n";
constexpr char kNoRoomForMutexFormat[] = "No room for the mutex of %s\n";
constexpr char kForeignObjectFormat[] = "The shared object %s belongs to another user\n";
constexpr char kForeignMutexFormat[] = "The mutex object of %s belongs to another user\n";

struct BlockNote {
    void* mutex;
    std::string sharedName;
    std::atomic<bool> unusableReported{false};
    BlockNote* next;
};

std::atomic<BlockNote*> blockNotes{nullptr};

void noteBlockName(void* mutex, const char* sharedName) {
    auto* note = new BlockNote{mutex, sharedName, {}, blockNotes.load()};
    while (!blockNotes.compare_exchange_weak(note->next, note)) {
    }
}

BlockNote* noteOf(void* mutex) {
    for (BlockNote* note = blockNotes.load(); note != nullptr; note = note->next) {
        if (note->mutex == mutex) return note;
    }
    return nullptr;
}

// Once per opened mutex: a wait that fails outright (not a time limit) will fail again.
void reportUnusableMutex(void* mutex) {
    BlockNote* note = noteOf(mutex);
    if (note != nullptr && !note->unusableReported.exchange(true)) {
        Debug::Log(kUnusableMutexFormat, note->sharedName.c_str());
    }
}

void reportRecoveredMutex(void* mutex) {
    if (BlockNote* note = noteOf(mutex)) {
        Debug::Log(kRecoveredMutexFormat, note->sharedName.c_str());
    }
}

// After a first wait that did not simply acquire the mutex: an acquisition from a dead owner is
// never used: it is made consistent and given back (and said), and the wait goes on with what is
// left of `limit`, counted from `start`; a wait that fails outright is said once.
QUELLMOOR_NOINLINE bool acquireAfter(MutexWait first, void* mutex, nanoseconds limit,
                                     std::chrono::steady_clock::time_point start,
                                     Acquisition acquisition) {
    for (MutexWait wait = first;;) {
        switch (wait) {
            case MutexWait::Acquired:
                return true;
            case MutexWait::Abandoned:
                makeMutexConsistent(mutex);
                releaseMutex(mutex);
                reportRecoveredMutex(mutex);
                break;
            case MutexWait::TimedOut:
                return false;
            case MutexWait::Failed:
                reportUnusableMutex(mutex);
                return false;
        }
        nanoseconds remaining = limit;
        if (limit != kNoTimeLimit) {
            const nanoseconds spent = std::chrono::steady_clock::now() - start;
            remaining = spent < limit ? limit - spent : nanoseconds::zero();
        }
        wait = waitForMutex(mutex, remaining, acquisition);
    }
}

// Acquires the mutex for the calling thread within `limit`. The plain acquisition stays inline:
// for a small block the call around it would be a good part of the copy.
inline bool acquireMutex(void* mutex, nanoseconds limit,
                         Acquisition acquisition = Acquisition::Single) {
    // Only a timed wait needs the clock, and only once an abandoned acquisition cut it short.
    std::chrono::steady_clock::time_point start;
    if (limit != kNoTimeLimit) start = std::chrono::steady_clock::now();
    const MutexWait first = waitForMutex(mutex, limit, acquisition);
    if (first == MutexWait::Acquired) return true;
    return acquireAfter(first, mutex, limit, start, acquisition);
}

enum class Direction { SharedToLocal, LocalToShared };

// One copy of the block's bytes, empty (no bytes) when there is no view, no local buffer or no
// size. A guarded copy works it out once it holds the mutex: three loads from the block take less
// than keeping four values across the acquisition, which is most of a small copy's extra time.
struct BlockCopy {
    void* target = nullptr;
    const void* source = nullptr;
    std::size_t size = 0;

    void run() const {
        if (size != 0) copyBlockBytes(target, source, size);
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
    if (!acquireMutex(block.mutexHandle, limit)) return;
    copyOf(block, direction).run();
    releaseMutex(block.mutexHandle);
}

// What a worker keeps from one pass to the next.
struct WorkerPasses {
    // Its last pass went before a waiting single acquisition: the next stands back, so that
    // another waiting worker has the next turn, unless a worker of its line has had one since.
    bool wentBeforeWaiter = false;
    // The passes of its line when that pass left it.
    std::uint64_t lineCount = 0;
};

// One pass of a worker: a single acquisition that waits has the mutex after at most one more
// pass, of this worker or another, than the one under way when it began. A pass that it began
// waiting during copies again before it lets go, unless Destroy has begun meanwhile. The pass
// waits for the mutex only once it is first in its line, and leaves the line as soon as it has
// the mutex, so that the next worker waits while this one copies.
void workerPass(QMSharedMemory& block, WorkerLine& line, Direction direction,
                WorkerPasses& passes) {
    WorkerLine::Place place;
    if (!line.waitForTurn(place, block.initializedFlag)) return;
    const bool standsBack = passes.wentBeforeWaiter && line.passes() == passes.lineCount;
    const bool acquired =
        acquireMutex(block.mutexHandle, kWorkerWait,
                     standsBack ? Acquisition::WorkerPassStandingBack : Acquisition::WorkerPass);
    passes.lineCount = line.leave(place, acquired);
    passes.wentBeforeWaiter = false;
    if (!acquired) return;
    const bool goesBefore = goesBeforeWaiter(block.mutexHandle);
    const BlockCopy copy = copyOf(block, direction);
    copy.run();
    const bool again = block.initializedFlag.load() && keepForOneMorePass(block.mutexHandle);
    if (again) {
        releaseMutex(block.mutexHandle);  // the first copy's level: the mutex stays held
        copy.run();
    }
    releaseMutex(block.mutexHandle);
    passes.wentBeforeWaiter = goesBefore || again;
}

void runWorker(QMSharedMemory& block, Direction direction) {
    WorkerLine* line = block.mutexHandle != nullptr ? workerLineOf(block.mutexHandle) : nullptr;
    if (line == nullptr) {
        // No mutex: nothing to wait for and nothing to copy, pass after pass until Destroy.
        while (block.initializedFlag.load()) std::this_thread::yield();
        return;
    }
    WorkerPasses passes;
    while (block.initializedFlag.load()) {
        workerPass(block, *line, direction, passes);
        // Where threads outnumber processors, a waiter on this worker's processor runs only
        // when the worker lets it: its own yields come only while it finds the mutex held.
        std::this_thread::yield();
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

    ObjectOpening object;
    if (isGivenName(sharedName) && bufferSize > 0)
        object = openSharedObject(sharedName, bufferSize);
    mapHandle = object.handle;
    if (mapHandle == nullptr) {
        if (object.problem == OpenProblem::NoRoom) Debug::Log(kNoRoomForBytesFormat, sharedName);
        if (object.problem == OpenProblem::ForeignOwner)
            Debug::Log(kForeignObjectFormat, sharedName);
        Debug::Log(kFailureFormat, nameForLog(sharedName), typeWord(memType));
        return;
    }

    OpenProblem viewProblem = OpenProblem::None;
    sharedView = mapSharedView(mapHandle, bufferSize, viewProblem);
    if (viewProblem == OpenProblem::NoRoom) Debug::Log(kNoRoomForBytesFormat, sharedName);
    // The mutex is opened even when the view failed; without one the block still copies unguarded.
    if (isGivenName(mutexName)) {
        const MutexOpening opening = openMutex(mutexName);
        // A mutex that could be had but for room, or one that another user holds the name of,
        // would leave a block that copies nothing under it: the open fails, and takes back
        // what it made.
        if (opening.problem == OpenProblem::NoRoom ||
            opening.problem == OpenProblem::ForeignOwner) {
            Debug::Log(opening.problem == OpenProblem::NoRoom ? kNoRoomForMutexFormat
                                                              : kForeignMutexFormat,
                       sharedName);
            discardSharedObject(sharedName, mapHandle, sharedView, bufferSize, object.created);
            mapHandle = nullptr;
            sharedView = nullptr;
            Debug::Log(kFailureFormat, sharedName, typeWord(memType));
            return;
        }
        mutexHandle = opening.handle;
        if (opening.problem == OpenProblem::OtherPidNamespace) {
            Debug::Log(kOtherPidNamespaceFormat, sharedName);
        }
        if (opening.namespaceUnchecked) Debug::Log(kUncheckedNamespaceFormat, sharedName);
        if (mutexHandle != nullptr) {
            noteBlockName(mutexHandle, sharedName);
            noteWorkerLine(mutexHandle, mutexName);
        }
    }

    if (sharedView == nullptr) {
        Debug::Log(kFailureFormat, sharedName, typeWord(memType));
        return;
    }
    Debug::Log(kSuccessFormat, sharedName, typeWord(memType));
    initializedFlag.store(true);
}

QMSharedMemory& QMSharedMemory::operator=(const QMSharedMemory& other) {
    if (this == &other) return *this;
    copyFields(*this, other);
    return *this;
}

QMSharedMemory& QMSharedMemory::operator=(QMSharedMemory&& other) noexcept {
    copyFields(*this, other);
    return *this;
}

void QMSharedMemory::Destroy() {
    if (!initializedFlag.exchange(false)) return;
    if (mutexHandle != nullptr) {
        if (WorkerLine* line = workerLineOf(mutexHandle)) line->wakeAll();
    }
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

// NOLINTNEXTLINE(readability-make-member-function-const): the public signature, non-const
void QMSharedMemory::ReadUnsafe() { copyOf(*this, Direction::SharedToLocal).run(); }

// NOLINTNEXTLINE(readability-make-member-function-const): the public signature, non-const
void QMSharedMemory::WriteUnsafe() { copyOf(*this, Direction::LocalToShared).run(); }

// NOLINTNEXTLINE(readability-make-member-function-const): the public signature, non-const
void QMSharedMemory::LockMutex() {
    if (mutexHandle != nullptr) acquireMutex(mutexHandle, kNoTimeLimit);
}

// NOLINTNEXTLINE(readability-make-member-function-const): the public signature, non-const
void QMSharedMemory::UnlockMutex() {
    if (mutexHandle != nullptr) releaseMutex(mutexHandle);
}

void QMSharedMemory::FreeMutex() { UnlockMutex(); }

// NOLINTNEXTLINE(readability-make-member-function-const): the public signature, non-const
bool QMSharedMemory::WaitMutex() {
    if (mutexHandle == nullptr) return false;
    return acquireMutex(mutexHandle, kWorkerWait);
}

// NOLINTNEXTLINE(readability-make-member-function-const): the public signature, non-const
bool QMSharedMemory::IsInitialized() { return initializedFlag.load(); }
