// The POSIX mutex object as docs/shared-memory.md lays it out, made by hand the way a foreign peer
// would.
#include <QuellmoorCommon/sharedmem/SharedMemory.h>
#include <QuellmoorCommon/sharedmem/detail/posix/mutex_object.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "shm_test_support.h"

namespace {

constexpr int kSize = 64;
using quellmoor::sharedmem::kMutexObjectMagic;
using quellmoor::sharedmem::kMutexObjectReady;
using quellmoor::sharedmem::kMutexObjectSize;
// The library's statement of the bytes; the fixture below is named after this file.
using Layout = quellmoor::sharedmem::MutexObject;

// A mutex object created and mapped, not yet set up: the state a creator leaves between its
// O_EXCL create and the ready word.
class MutexObject : public ::testing::Test {
  protected:
    shmtest::UniqueNames names;
    unsigned char* object = nullptr;

    void SetUp() override {
        const std::string path = shmtest::mutexObjectPath(names.mutex());
        const int descriptor = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(ftruncate(descriptor, kMutexObjectSize), 0);
        void* address =
            mmap(nullptr, kMutexObjectSize, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
        close(descriptor);
        ASSERT_NE(address, MAP_FAILED);
        object = static_cast<unsigned char*>(address);
    }

    void TearDown() override {
        if (object != nullptr) munmap(object, kMutexObjectSize);
    }

    pthread_mutex_t* mutex() {
        return reinterpret_cast<pthread_mutex_t*>(object + offsetof(Layout, mutex));
    }

    void writeWord(std::size_t offset, std::uint32_t value) {
        std::memcpy(object + offset, &value, sizeof value);
    }

    // Finishes the object as docs/shared-memory.md says: mutex, magic and size, then the ready
    // word.
    void finish(std::uint32_t magic) {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(mutex(), &attributes);
        pthread_mutexattr_destroy(&attributes);
        writeWord(offsetof(Layout, magic), magic);
        writeWord(offsetof(Layout, layoutSize), kMutexObjectSize);
        __atomic_store_n(reinterpret_cast<std::uint32_t*>(object + offsetof(Layout, ready)),
                         kMutexObjectReady, __ATOMIC_RELEASE);
    }
};

TEST_F(MutexObject, AnOpenerWaitsToShareTheCreatorsMutex) {
    std::vector<unsigned char> bytes(kSize, 0);
    auto opening = std::async(std::launch::async, [&] {
        return new QMSharedMemory(names.shared(), names.mutex(), QMSharedMemRead, bytes.data(),
                                  kSize);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the opener is waiting by now
    finish(kMutexObjectMagic);
    QMSharedMemory* block = opening.get();
    ASSERT_TRUE(block->IsInitialized());
    ASSERT_NE(block->mutexHandle, nullptr) << "the opener gave up before the ready word";

    ASSERT_EQ(pthread_mutex_lock(mutex()), 0);  // held through this test's own mapping
    EXPECT_FALSE(std::async(std::launch::async, [block] { return block->WaitMutex(); }).get());
    pthread_mutex_unlock(mutex());
    EXPECT_TRUE(block->WaitMutex());
    block->UnlockMutex();
    delete block;
}

TEST_F(MutexObject, AnUnreadyOrForeignObjectGivesNoMutex) {
    for (bool ready : {false, true}) {
        SCOPED_TRACE(ready ? "ready, but a foreign magic word" : "never ready");
        if (ready) finish(0x12345678);
        std::vector<unsigned char> bytes(kSize, 0);
        QMSharedMemory block(names.shared(), names.mutex(), QMSharedMemRead, bytes.data(), kSize);
        EXPECT_TRUE(block.IsInitialized()) << "a missing mutex does not fail the open";
        EXPECT_EQ(block.mutexHandle, nullptr);
    }
}

// What a peer written from docs/shared-memory.md expects of the header that the library, qmtool
// and these tests share: the magic reads "QMMX", and 16 bytes of words precede the mutex.
TEST_F(MutexObject, LayoutIsTheDocumentedOne) {
    EXPECT_EQ(std::memcmp(&kMutexObjectMagic, "QMMX", 4), 0);
    EXPECT_EQ(kMutexObjectSize, 16 + sizeof(pthread_mutex_t));
    EXPECT_EQ(kMutexObjectReady, 1u);
}

}  // namespace
