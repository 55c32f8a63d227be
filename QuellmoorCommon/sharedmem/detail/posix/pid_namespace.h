// The PID namespace tag a block's creator stamps into its mutex object: one definition for the
// library, which stamps and checks it, and qmtool, which says why a block got no mutex.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/ioctl.h>
#include <sys/syscall.h>
#endif

#include <cstdint>

namespace quellmoor::sharedmem {

// The inode of this process's PID namespace, or 0 when it cannot be told: from /proc, or where
// /proc is not mounted from a pidfd of the process itself (Linux 6.11 and later answer
// PIDFD_GET_PID_NAMESPACE with a descriptor of the namespace).
inline std::uint64_t pidNamespaceInode() {
    struct stat status;
    if (stat("/proc/self/ns/pid", &status) == 0) return static_cast<std::uint64_t>(status.st_ino);
#if defined(__linux__) && defined(SYS_pidfd_open)
    constexpr unsigned long kGetPidNamespace = _IO(0xFF, 5);  // PIDFD_GET_PID_NAMESPACE
    const int process = static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0));
    if (process < 0) return 0;
    const int pidNamespace = ioctl(process, kGetPidNamespace, 0);
    close(process);
    if (pidNamespace < 0) return 0;
    const bool known = fstat(pidNamespace, &status) == 0;
    close(pidNamespace);
    if (known) return static_cast<std::uint64_t>(status.st_ino);
#endif
    return 0;
}

// A tag of this process's PID namespace. The mutex holds its owner's thread id, which means
// nothing in another PID namespace: two threads there can both be "thread 1" and both hold it.
// Not cached: a forked child may live in a namespace its parent made after the fact. 0 when the
// namespace cannot be told.
inline std::uint16_t pidNamespaceTag() {
    std::uint64_t folded = pidNamespaceInode();
    if (folded == 0) return 0;
    folded ^= folded >> 32;
    folded ^= folded >> 16;
    const auto tag = static_cast<std::uint16_t>(folded);
    return tag != 0 ? tag : 1;
}

}  // namespace quellmoor::sharedmem
