// Windows does not fork: a new process starts with nothing of its parent's.
#pragma once

namespace quellmoor::sharedmem {

inline void callInForkedChild(void (*)()) {}

}  // namespace quellmoor::sharedmem
