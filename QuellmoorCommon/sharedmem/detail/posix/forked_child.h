// What a forked child starts with: only the thread that forked runs in it.
#pragma once

#include <pthread.h>

namespace quellmoor::sharedmem {

// Around every fork from now on: `prepare` in the parent before it, then `parent` in the parent
// and `child` in the child, both before fork returns.
inline void callAroundFork(void (*prepare)(), void (*parent)(), void (*child)()) {
    pthread_atfork(prepare, parent, child);
}

}  // namespace quellmoor::sharedmem
