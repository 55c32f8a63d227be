// The line of a mutex's workers in this process, and the lines of all mutexes by name.
#include "detail/worker_line.h"

#if defined(_WIN32)
#include "detail/win32/forked_child.h"
#else
#include "detail/posix/forked_child.h"
#endif

#include <algorithm>
#include <chrono>
#include <memory>
#include <unordered_map>

namespace quellmoor::sharedmem {

namespace {

// A sleeper looks at its block again this often though nobody wakes it: a wake is never lost for
// longer than a worker's own wait for the mutex.
constexpr auto kLookAgain = std::chrono::milliseconds(16);

struct Lines {
    std::mutex mutex;
    std::unordered_map<std::string, std::unique_ptr<WorkerLine>> byName;
    std::unordered_map<void*, WorkerLine*> byHandle;
};

// Never destroyed: a worker may still run while the process exits.
Lines* registry = nullptr;
std::once_flag registryMade;

// A fork takes place with the registry whole: no thread of the parent is changing it.
void lockForFork() { registry->mutex.lock(); }
void unlockAfterFork() { registry->mutex.unlock(); }

// A forked child has only the thread that forked: the places in its copy of the lines, and their
// locks, belong to threads that it does not have, and a worker of its own would wait behind them
// for good. It starts with a new line for every name, the handles it inherited noted on them, and
// leaves the copy alone.
void startAfreshAfterFork() {
    const Lines* inherited = registry;
    auto* fresh = new Lines;
    std::unordered_map<const WorkerLine*, WorkerLine*> renewed;
    for (const auto& [name, line] : inherited->byName) {
        std::unique_ptr<WorkerLine>& freshLine = fresh->byName[name];
        freshLine = std::make_unique<WorkerLine>();
        renewed[line.get()] = freshLine.get();
    }
    for (const auto& [handle, line] : inherited->byHandle) fresh->byHandle[handle] = renewed[line];
    registry = fresh;
}

Lines& lines() {
    std::call_once(registryMade, [] {
        registry = new Lines;
        callAroundFork(lockForFork, unlockAfterFork, startAfreshAfterFork);
    });
    return *registry;
}

}  // namespace

bool WorkerLine::waitForTurn(Place& place, const std::atomic<bool>& open) {
    std::unique_lock<std::mutex> lock(mutex_);
    places_.push_back(&place);
    while (places_.front() != &place) {
        if (!open.load()) {
            places_.erase(std::find(places_.begin(), places_.end(), &place));
            return false;
        }
        place.turn.wait_for(lock, kLookAgain);
    }
    return true;
}

std::uint64_t WorkerLine::leave(Place& place, bool tookMutex) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint64_t counted = tookMutex ? passes_.fetch_add(1) + 1 : passes_.load();
    const auto found = std::find(places_.begin(), places_.end(), &place);
    if (found == places_.end()) return counted;
    const bool wasFirst = found == places_.begin();
    places_.erase(found);
    if (wasFirst) wakeFirst();
    return counted;
}

void WorkerLine::wakeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Place* place : places_) place->turn.notify_one();
}

void WorkerLine::wakeFirst() {
    if (!places_.empty()) places_.front()->turn.notify_one();
}

void noteWorkerLine(void* mutexHandle, const std::string& mutexName) {
    Lines& all = lines();
    std::lock_guard<std::mutex> lock(all.mutex);
    std::unique_ptr<WorkerLine>& byName = all.byName[mutexName];
    if (byName == nullptr) byName = std::make_unique<WorkerLine>();
    all.byHandle[mutexHandle] = byName.get();
}

WorkerLine* workerLineOf(void* mutexHandle) {
    Lines& all = lines();
    std::lock_guard<std::mutex> lock(all.mutex);
    const auto found = all.byHandle.find(mutexHandle);
    return found != all.byHandle.end() ? found->second : nullptr;
}

}  // namespace quellmoor::sharedmem
