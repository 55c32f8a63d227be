// A call when a thread ends, with a value the thread left: one implementation per platform,
// chosen by CMake. One watch for the whole library.
#pragma once

namespace quellmoor::thread_exit {

using Callback = void (*)(void* value);

// Starts watching: from now on a thread that ends with a value set calls onExit(value), on that
// thread. False when the system has no slot left to give.
bool start(Callback onExit);

// Sets the calling thread's value (non-null); false when it cannot be kept.
bool watch(void* value);

// Stops watching, before the library unloads: no thread calls onExit after this returns. Where
// the system calls onExit here for the values still set, it does so before returning.
void stop();

}  // namespace quellmoor::thread_exit
