// The ThreadRead and ThreadWrite workers of one mutex in this process take their passes in the
// order they asked: only the first in line waits for the mutex, and the others sleep until it has
// the mutex. Workers of one process then never race each other for it, so where threads outnumber
// processors the scheduler cannot keep picking the same one: a worker that sleeps in line is woken
// for its turn however seldom it would win a race. Peers of other processes, and the single
// acquisitions of this one, still meet the first in line at the mutex as before.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace quellmoor::sharedmem {

class WorkerLine {
  public:
    // A worker's place while it waits; it lives on the worker's stack for one pass.
    struct Place {
        std::condition_variable turn;
    };

    // Joins the line at its end and sleeps until `place` is first: true then, and the worker
    // waits for the mutex and calls leave(). False, out of line again, once `open` is false.
    bool waitForTurn(Place& place, const std::atomic<bool>& open);
    // Leaves the line and wakes the worker that is first after it. `tookMutex`: the worker left
    // with the mutex, which counts as a pass. The passes counted so far.
    std::uint64_t leave(Place& place, bool tookMutex);
    // The passes counted so far: a worker that sees the count it left with has had no worker of
    // its line pass in between.
    std::uint64_t passes() const { return passes_.load(); }
    // Wakes every worker in line, so that one whose block is destroyed sees it at once.
    void wakeAll();

  private:
    void wakeFirst();

    std::mutex mutex_;
    std::vector<Place*> places_;  // first in line first
    std::atomic<std::uint64_t> passes_{0};
};

// Notes that `mutexHandle` opens the mutex `mutexName`: its workers use the line of that name in
// this process, which every opening of the name shares. Kept for the process's life, as the
// handles are.
void noteWorkerLine(void* mutexHandle, const std::string& mutexName);
// The line of the workers of `mutexHandle`, or nullptr for a handle never noted.
WorkerLine* workerLineOf(void* mutexHandle);

}  // namespace quellmoor::sharedmem
