// Peers confined in namespaces of their own, as root can make them: a /dev/shm without room for
// the block, and a PID namespace where the peer is PID 1.
#include <QuellmoorCommon/sharedmem/SharedMemory.h>
#include <QuellmoorCommon/sharedmem/detail/posix/mutex_object.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "shm_test_support.h"

namespace {

using shmtest::PeerProcess;
using shmtest::UniqueNames;

// The peer's one line, or GTEST_SKIP when it could not confine itself.
#define RUN_CONFINED(line, arguments)                                                          \
    PeerProcess peer(arguments);                                                               \
    const std::string line = peer.readLine();                                                  \
    const int status = peer.waitForExit();                                                     \
    if (line == "unconfined") GTEST_SKIP() << "the peer cannot make a namespace (needs root)"; \
    EXPECT_EQ(status, 0) << "the peer died (SIGBUS?): " << line

struct NoRoom {
    const char* what;
    const char* job;
    int size;
    long room;
    const char* expected;  // the peer's report
};

// tmpfs's ftruncate reserves nothing: a block over pages that cannot be had would die of SIGBUS
// at its first copy. The open fails instead, and what the block made is gone again.
TEST(ConfinedPeer, ABlockWithoutRoomFailsLeavingNothingHalfMade) {
    constexpr int kSize = 4 << 20;
    constexpr long kRoom = 1 << 20;
    const NoRoom cases[] = {
        {"a new object", "room-new", kSize, kRoom, "opened 0 shared 0 mutex 0"},
        // The foreign object stays, and the mutex is opened even though the view failed.
        {"a foreign object that reserved nothing", "room-foreign", kSize, kRoom,
         "opened 0 shared 1 mutex 1"},
        // As many pages as the block's bytes, all of them past its end.
        {"a foreign object with its pages elsewhere", "room-holey", kRoom, kRoom + (64 << 10),
         "opened 0 shared 1 mutex 1"},
        // Room for the bytes to the last page, none for the mutex object: a block without its
        // mutex would copy nothing, so the open fails and takes its new object away again.
        {"no room left for the mutex", "room-new", kRoom, kRoom, "opened 0 shared 0 mutex 0"},
    };
    for (const NoRoom& entry : cases) {
        SCOPED_TRACE(entry.what);
        UniqueNames names;
        RUN_CONFINED(line, (std::vector<std::string>{entry.job, names.shared(), names.mutex(),
                                                     std::to_string(entry.size),
                                                     std::to_string(entry.room)}));
        EXPECT_EQ(line, entry.expected);
    }
}

// The robust mutex holds its owner's thread id, which another PID namespace gives out again: a
// peer there would hold the mutex beside a holder here. It gets no mutex.
TEST(ConfinedPeer, APeerInAnotherPidNamespaceGetsNoMutex) {
    constexpr int kSize = 64;
    UniqueNames names;
    std::vector<unsigned char> bytes(kSize, 0);
    QMSharedMemory block(names.shared(), names.mutex(), QMSharedMemReadWrite, bytes.data(), kSize);
    ASSERT_NE(block.mutexHandle, nullptr);
    RUN_CONFINED(line, (std::vector<std::string>{"other-pid-namespace", names.shared(),
                                                 names.mutex(), std::to_string(kSize), "0"}));
    EXPECT_EQ(line, "pid 1 mutex no");
}

bool kernelTellsPidNamespaceOfPidfd() {
    const int process = static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0));
    if (process < 0) return false;
    const int pidNamespace = ioctl(process, _IO(0xFF, 5), 0);  // PIDFD_GET_PID_NAMESPACE
    close(process);
    if (pidNamespace < 0) return false;
    close(pidNamespace);
    return true;
}

// Without /proc the creator still tells its PID namespace (from a pidfd, where the kernel has
// PIDFD_GET_PID_NAMESPACE), so the tag is the one a creator with /proc stamps.
TEST(ConfinedPeer, ACreatorWithoutProcStampsItsPidNamespace) {
    constexpr int kSize = 64;
    UniqueNames reference;
    std::vector<unsigned char> bytes(kSize, 0);
    QMSharedMemory block(reference.shared(), reference.mutex(), QMSharedMemReadWrite, bytes.data(),
                         kSize);
    ASSERT_NE(block.mutexHandle, nullptr);
    const std::uint16_t ours =
        quellmoor::sharedmem::objectOfHandle(block.mutexHandle)->pidNamespace;

    UniqueNames names;
    RUN_CONFINED(line, (std::vector<std::string>{"without-proc", names.shared(), names.mutex(),
                                                 std::to_string(kSize), "0"}));
    if (!kernelTellsPidNamespaceOfPidfd()) {
        GTEST_SKIP() << "this kernel has no PIDFD_GET_PID_NAMESPACE";
    }
    EXPECT_EQ(line, "tag " + std::to_string(ours) + " proc no");
}

}  // namespace
