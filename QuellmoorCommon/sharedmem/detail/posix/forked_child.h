// What a forked child starts with: only the thread that forked runs in it.
#pragma once

#include <pthread.h>

namespace quellmoor::sharedmem {

// Calls `startAfresh` in the child of every fork from now on, before fork returns there.
inline void callInForkedChild(void (*startAfresh)()) {
    pthread_atfork(nullptr, nullptr, startAfresh);
}

}  // namespace quellmoor::sharedmem
