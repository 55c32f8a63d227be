// A lock for a few instructions of work: taking it costs one atomic exchange when free, and a
// waiter spins briefly, pausing between looks, then lets its processor go.
#pragma once

#include <atomic>
#include <thread>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace quellmoor {

class SpinLock {
  public:
    void lock() {
        for (int spins = 0; held_.exchange(true, std::memory_order_acquire); ++spins) {
            while (held_.load(std::memory_order_relaxed)) {
                // The holder may have lost its processor (more threads than processors).
                if (++spins > kSpinsBeforeYielding) std::this_thread::yield();
                pause();
            }
        }
    }
    void unlock() { held_.store(false, std::memory_order_release); }

  private:
    // Tells the processor this is a wait, so it neither floods the line nor starves a sibling.
    static void pause() {
#if defined(__x86_64__) || defined(_M_X64)
        _mm_pause();
#endif
    }

    static constexpr int kSpinsBeforeYielding = 256;
    std::atomic<bool> held_{false};
};

}  // namespace quellmoor
