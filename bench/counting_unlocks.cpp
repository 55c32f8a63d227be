// The executable exports pthread_mutex_unlock, so the library's calls (through its PLT) come
// here; the C library's own is the next one in the lookup order.
#include "counting_unlocks.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

namespace quellmoor::bench {
namespace {

std::atomic<long> counted[kCountingSlots] = {};
thread_local std::atomic<long>* countingHere = nullptr;

using Unlock = int (*)(pthread_mutex_t*);

Unlock libraryUnlock() {
    static const Unlock unlock = reinterpret_cast<Unlock>(dlsym(RTLD_NEXT, "pthread_mutex_unlock"));
    return unlock;
}

}  // namespace

void countUnlocksOnThisThread(int slot) { countingHere = &counted[slot]; }

long countedUnlocks(int slot) { return counted[slot].load(); }

}  // namespace quellmoor::bench

extern "C" __attribute__((visibility("default"))) int pthread_mutex_unlock(
    pthread_mutex_t* mutex) noexcept {
    using namespace quellmoor::bench;
    if (countingHere != nullptr) countingHere->fetch_add(1, std::memory_order_relaxed);
    return libraryUnlock()(mutex);
}
