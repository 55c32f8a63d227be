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

// A name that another user took first: a block under it would copy nothing, so the open fails,
// and removes the shared object when this open made it.
TEST(ObjectOwner, AMutexObjectOfAnotherUserFailsTheOpen) {
    if (geteuid() != 0) GTEST_SKIP() << "handing an object to another user needs root";
    for (const bool sharedObjectExisted : {false, true}) {
        SCOPED_TRACE(sharedObjectExisted ? "over an existing shared object"
                                         : "a new shared object");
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
        if (sharedObjectExisted) shmtest::createForeignObject(names.shared(), kSize, 0x5E);

        std::vector<unsigned char> bytes(kSize, 0x21);
        QMSharedMemory block(names.shared(), names.mutex(), QMSharedMemRead, bytes.data(), kSize);
        EXPECT_FALSE(block.IsInitialized());
        EXPECT_EQ(block.mutexHandle, nullptr);
        EXPECT_EQ(block.sharedView, nullptr);
        block.WriteUnsafe();
        EXPECT_EQ(shmtest::sharedMemoryObjectExists(shmtest::sharedObjectPath(names.shared())),
                  sharedObjectExisted);
        if (sharedObjectExisted) {
            EXPECT_EQ(shmtest::foreignObjectBytes(names.shared(), kSize),
                      std::vector<unsigned char>(kSize, 0x5E));
        }
    }
}

}  // namespace
