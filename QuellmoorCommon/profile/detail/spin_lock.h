// A lock for the record store's few instructions of work: taking it costs one atomic exchange
// when free, and a waiter spins briefly, then lets its processor go.
#pragma once

#include <atomic>
#include <thread>

namespace quellmoor {

class SpinLock {
  public:
    void lock() {
        for (int spins = 0; held_.exchange(true, std::memory_order_acquire); ++spins) {
            while (held_.load(std::memory_order_relaxed)) {
                // The holder may have lost its processor (more threads than processors).
                if (++spins > kSpinsBeforeYielding) std::this_thread::yield();
            }
        }
    }
    void unlock() { held_.store(false, std::memory_order_release); }

  private:
    static constexpr int kSpinsBeforeYielding = 64;
    std::atomic<bool> held_{false};
};

}  // namespace quellmoor
