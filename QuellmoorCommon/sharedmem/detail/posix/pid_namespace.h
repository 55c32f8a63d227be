// The PID namespace tag a block's creator stamps into its mutex object: one definition for the
// library, which stamps and checks it, and qmtool, which says why a block got no mutex.
#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace quellmoor::sharedmem {

// A tag of this process's PID namespace. The mutex holds its owner's thread id, which means
// nothing in another PID namespace: two threads there can both be "thread 1" and both hold it.
// Not cached: a forked child may live in a namespace its parent made after the fact. 0 when the
// namespace cannot be read.
inline std::uint16_t pidNamespaceTag() {
    struct stat status;
    if (stat("/proc/self/ns/pid", &status) != 0) return 0;
    std::uint64_t folded = static_cast<std::uint64_t>(status.st_ino);
    folded ^= folded >> 32;
    folded ^= folded >> 16;
    const auto tag = static_cast<std::uint16_t>(folded);
    return tag != 0 ? tag : 1;
}

}  // namespace quellmoor::sharedmem
