// Objects of a block's names that another user made are not used.
#include <QuellmoorCommon/sharedmem/SharedMemory.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "shm_test_support.h"

namespace {

using shmtest::UniqueNames;

constexpr int kSize = 64;
constexpr uid_t kOtherUser = 65534;  // nobody

// Hands the object at shm_open path `path` to another user, open to everyone.
void giveToOtherUser(const std::string& path) {
    const int descriptor = shm_open(path.c_str(), O_RDWR, 0);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(fchown(descriptor, kOtherUser, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(fchmod(descriptor, 0666), 0);
    close(descriptor);
}

TEST(ObjectOwner, ASharedObjectOfAnotherUserIsRefusedAndKeepsItsBytes) {
    if (geteuid() != 0) GTEST_SKIP() << "handing an object to another user needs root";
    UniqueNames names;
    shmtest::createForeignObject(names.shared(), kSize, 0x3C);
    giveToOtherUser(shmtest::sharedObjectPath(names.shared()));
    std::vector<unsigned char> bytes(kSize, 0x11);
    QMSharedMemory block(names.shared(), names.mutex(), QMSharedMemReadWrite, bytes.data(), kSize);

    EXPECT_FALSE(block.IsInitialized());
    EXPECT_EQ(block.sharedView, nullptr);
    block.Write();
    block.WriteUnsafe();
    EXPECT_EQ(shmtest::foreignObjectBytes(names.shared(), kSize),
              std::vector<unsigned char>(kSize, 0x3C));
}

TEST(ObjectOwner, AMutexObjectOfAnotherUserGivesNoMutex) {
    if (geteuid() != 0) GTEST_SKIP() << "handing an object to another user needs root";
    UniqueNames names;
    // A well-formed mutex object, made by a block of this user, then given away.
    {
        UniqueNames maker;
        std::vector<unsigned char> scratch(kSize);
        QMSharedMemory original(maker.shared(), names.mutex(), QMSharedMemRead, scratch.data(),
                                kSize);
        ASSERT_NE(original.mutexHandle, nullptr);
    }
    giveToOtherUser(shmtest::mutexObjectPath(names.mutex()));

    std::vector<unsigned char> bytes(kSize, 0);
    QMSharedMemory block(names.shared(), names.mutex(), QMSharedMemRead, bytes.data(), kSize);
    EXPECT_TRUE(block.IsInitialized());
    EXPECT_EQ(block.mutexHandle, nullptr);
}

}  // namespace
