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

// A block opened on a shared object of this test's making, then given to another user.
struct OverForeignObject {
    UniqueNames names;
    std::vector<unsigned char> bytes = std::vector<unsigned char>(kSize, 0x11);
    QMSharedMemory block{givenAway(names), names.mutex(), QMSharedMemReadWrite, bytes.data(),
                         kSize};

    static const char* givenAway(const UniqueNames& names) {
        shmtest::createForeignObject(names.shared(), kSize, 0x3C);
        giveToOtherUser(shmtest::sharedObjectPath(names.shared()));
        return names.shared();
    }
};

TEST(ObjectOwner, ASharedObjectOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "handing an object to another user needs root";
    OverForeignObject over;
    EXPECT_FALSE(over.block.IsInitialized());
    EXPECT_EQ(over.block.sharedView, nullptr);
}

TEST(ObjectOwner, ARefusedObjectKeepsItsBytes) {
    if (geteuid() != 0) GTEST_SKIP() << "handing an object to another user needs root";
    OverForeignObject over;
    over.block.Write();
    over.block.WriteUnsafe();
    EXPECT_EQ(shmtest::foreignObjectBytes(over.names.shared(), kSize),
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
