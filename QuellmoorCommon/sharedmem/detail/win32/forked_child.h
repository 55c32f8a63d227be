// Windows does not fork: a new process starts with nothing of its parent's.
#pragma once

namespace quellmoor::sharedmem {

inline void callAroundFork(void (*)(), void (*)(), void (*)()) {}

}  // namespace quellmoor::sharedmem
