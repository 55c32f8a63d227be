// What opening tells Debug::Log, read back from stderr in a build where the log prints.
#include <QuellmoorCommon/sharedmem/SharedMemory.h>
#include <gtest/gtest.h>
#include <unistd.h>

#if !defined(_WIN32)
#include <QuellmoorCommon/sharedmem/detail/posix/mutex_object.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#endif

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../debug/stderr_capture.h"
#include "shm_test_support.h"

namespace {

// The local buffers hold this many bytes too, except in the object-too-small case, which needs two
// pages.
constexpr int kSize = 4096;

// Everything written to file descriptor 2 while `open` runs.
template <typename Open>
std::string logOf(Open open) {
    // Capturing starts before the callable runs and ends after it returns, so a block built inside
    // it has its whole life recorded, destruction included. Blocks set up outside the callable add
    // nothing. The tests compare the whole text, so one extra or repeated line fails them.
    testsupport::StderrCapture capture;
    open();
    return capture.finish();
}

// A type with the word that the open messages print for it, after "for".
struct TypeWords {
    QMSharedMemType type;
    const char* word;
};

const TypeWords kTypes[] = {
    {QMSharedMemRead, "read"}, {QMSharedMemWrite, "write"}, {QMSharedMemReadWrite, "readwrite"}};

TEST(OpenMessages, EachTypeLogsItsWordOnSuccess) {
    for (const TypeWords& entry : kTypes) {
        SCOPED_TRACE(entry.word);
        std::vector<unsigned char> bytes(kSize, 0);
        // Fresh names in each round, so that one type's open never meets an object left by the
        // type before it.
        shmtest::UniqueNames opened;
        EXPECT_EQ(logOf([&] {
                      QMSharedMemory block(opened.shared(), opened.mutex(), entry.type,
                                           bytes.data(), kSize);
                  }),
                  "Opened " + std::string(opened.shared()) + " for " + entry.word + "\n");
    }
}

// A refused name, an object smaller than the block and a bad size.
TEST(OpenMessages, EachTypeLogsItsWordOnFailure) {
    for (const TypeWords& entry : kTypes) {
        SCOPED_TRACE(entry.word);
        std::vector<unsigned char> bytes(kSize, 0);
        const std::string word = entry.word;

        // The separator in the middle makes the shared name a refused one. The mutex name next to
        // it is an ordinary one, so the failure can only come from the shared name.
        const std::string slashed =
            shmtest::uniqueName("slashed") + shmtest::kRefusedSeparator + "x";
        shmtest::UniqueNames unused;
        EXPECT_EQ(logOf([&] {
                      QMSharedMemory block(slashed.c_str(), unused.mutex(), entry.type,
                                           bytes.data(), kSize);
                  }),
                  "Failed to open " + slashed + " for " + word + "\n");

        // Whole pages apart: Wine, unlike Windows, maps the rest of an object's last page.
        constexpr int kPage = 4096;
        // The local buffer must cover the size the block is given, here 2 * 4096 = 8192 bytes,
        // although the open is expected to fail.
        std::vector<unsigned char> pages(2 * kPage, 0);
        shmtest::UniqueNames small;
        // The object has to exist before the open, at 4096 bytes against the 8192 asked for.
        // Otherwise the block would create one of the right size and succeed.
        shmtest::createForeignObject(small.shared(), kPage, 0);
        EXPECT_EQ(logOf([&] {
                      QMSharedMemory block(small.shared(), small.mutex(), entry.type, pages.data(),
                                           2 * kPage);
                  }),
                  "Failed to open " + std::string(small.shared()) + " for " + word + "\n");

        shmtest::UniqueNames empty;
        // INT_MIN is negative and has no positive counterpart in an int, so it tries the size
        // check at its extreme. The names are valid and unused, which leaves the size as the sole
        // reason to fail.
        EXPECT_EQ(logOf([&] {
                      QMSharedMemory block(empty.shared(), empty.mutex(), entry.type, bytes.data(),
                                           INT_MIN);
                  }),
                  "Failed to open " + std::string(empty.shared()) + " for " + word + "\n");
    }
}

TEST(OpenMessages, AnUnknownTypeLogsNothing) {
    shmtest::UniqueNames names;
    std::vector<unsigned char> bytes(kSize, 0);
    // Neither the "Opened" nor the "Failed to open" line may appear for a type value outside
    // kTypes.
    EXPECT_EQ(logOf([&] {
                  QMSharedMemory block(names.shared(), names.mutex(),
                                       static_cast<QMSharedMemType>(3), bytes.data(), kSize);
              }),
              "");
}

TEST(OpenMessages, ANullNameIsLoggedAsEmptyNotRead) {
    std::vector<unsigned char> bytes(kSize, 0);
    // The expected text has two spaces between "open" and "for": the empty name stands between
    // them.
    EXPECT_EQ(logOf([&] {
                  QMSharedMemory block(nullptr, nullptr, QMSharedMemRead, bytes.data(), kSize);
              }),
              "Failed to open  for read\n");
}

#if !defined(_WIN32)
#include <QuellmoorCommon/sharedmem/detail/posix/mutex_object.h>
// The block's mutex object, mapped by hand as a peer that follows docs/shared-memory.md would.
class MutexObjectBytes {
  public:
    // Opens without O_CREAT, so a block must have made the object first. If opening or mapping
    // fails, bytes() stays null, and callers check that before they touch anything.
    explicit MutexObjectBytes(const std::string& mutexName) {
        const std::string path = shmtest::mutexObjectPath(mutexName);
        const int descriptor = shm_open(path.c_str(), O_RDWR, 0);
        if (descriptor < 0) return;
        void* address = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
        // The mapping outlives the descriptor, so it can be closed at once, whether or not mmap
        // succeeded.
        close(descriptor);
        // MAP_FAILED is not a null pointer. Storing it would get past the null checks of the
        // callers and the destructor.
        if (address != MAP_FAILED) bytes_ = static_cast<unsigned char*>(address);
    }
    ~MutexObjectBytes() {
        if (bytes_ != nullptr) munmap(bytes_, kBytes);
    }
    // Each instance owns its mapping; a copy would unmap the same address a second time.
    MutexObjectBytes(const MutexObjectBytes&) = delete;
    MutexObjectBytes& operator=(const MutexObjectBytes&) = delete;

    unsigned char* bytes() { return bytes_; }
    // Valid only while bytes() is not null.
    pthread_mutex_t* mutex() { return reinterpret_cast<pthread_mutex_t*>(bytes_ + kMutexAt); }

    // Offsets come from the library's own struct, so these tests follow its layout.
    static constexpr std::size_t kMutexAt = offsetof(quellmoor::sharedmem::MutexObject, mutex);
    static constexpr std::size_t kTagAt = offsetof(quellmoor::sharedmem::MutexObject, pidNamespace);

  private:
    static constexpr std::size_t kBytes = quellmoor::sharedmem::kMutexObjectSize;
    unsigned char* bytes_ = nullptr;
};

// A peer holds the block's mutex and is killed: the next owner finds EOWNERDEAD.
void leaveTheMutexToADeadHolder(const shmtest::UniqueNames& names) {
    // The holder is a separate process that opens the same names, so its death leaves the shared
    // mutex locked with no owner.
    shmtest::PeerProcess holder(
        {"hold", names.shared(), names.mutex(), std::to_string(kSize), "0"});
    // The line "held" orders the two processes: killing the peer earlier could end it before it
    // owned the mutex.
    ASSERT_EQ(holder.readLine(), "held");
    holder.killHard();
    // Waits until the process is gone, so that the caller's next lock meets a dead owner and not a
    // live one.
    holder.waitForExit();
}

// One way to ruin a mutex. It is applied after the block has opened, so the block has already
// accepted the mutex and meets the damage only when it tries to lock.
struct SpoiledMutex {
    const char* what;
    std::function<void(const shmtest::UniqueNames&, MutexObjectBytes&)> spoil;
};

// A mutex that cannot be taken makes every guarded copy copy nothing; the block says so once,
// under the shared object's name (never the mutex's).
TEST(OpenMessages, ABrokenMutexIsLoggedOnceUnderTheSharedName) {
    const SpoiledMutex cases[] = {
        {"garbage bytes under a valid header",
         [](const shmtest::UniqueNames&, MutexObjectBytes& object) {
             // Overwrites the mutex alone. The words before it stay as they were, so the header
             // still looks valid.
             std::memset(object.mutex(), 0xAB, sizeof(pthread_mutex_t));
         }},
        {"left unrecoverable: unlocked after EOWNERDEAD without pthread_mutex_consistent",
         [](const shmtest::UniqueNames& names, MutexObjectBytes& object) {
             leaveTheMutexToADeadHolder(names);
             // EOWNERDEAD still makes this thread the owner. Unlocking without marking the state
             // consistent makes a robust mutex permanently unusable: later locks fail with
             // ENOTRECOVERABLE.
             ASSERT_EQ(pthread_mutex_lock(object.mutex()), EOWNERDEAD);
             pthread_mutex_unlock(object.mutex());
         }},
    };
    for (const SpoiledMutex& entry : cases) {
        SCOPED_TRACE(entry.what);
        shmtest::UniqueNames names;
        std::vector<unsigned char> bytes(kSize, 0x3C);
        QMSharedMemory block(names.shared(), names.mutex(), QMSharedMemReadWrite, bytes.data(),
                             kSize);
        ASSERT_NE(block.mutexHandle, nullptr);
        // A second mapping of the same object, so what is written here reaches the mutex the block
        // uses.
        MutexObjectBytes object(names.mutex());
        ASSERT_NE(object.bytes(), nullptr);
        entry.spoil(names, object);
        // Four calls in a row try the mutex, yet one message is expected: the block remembers that
        // it has reported the failure.
        EXPECT_EQ(logOf([&] {
                      block.Read();
                      block.Write();
                      block.LockMutex();
                      EXPECT_FALSE(block.WaitMutex());
                  }),
                  "The mutex of " + std::string(names.shared()) +
                      " cannot be taken: nothing is copied under it\n");
    }
}

TEST(OpenMessages, ARecoveredMutexIsLoggedUnderTheSharedName) {
    shmtest::UniqueNames names;
    std::vector<unsigned char> bytes(kSize, 0);
    QMSharedMemory block(names.shared(), names.mutex(), QMSharedMemReadWrite, bytes.data(), kSize);
    ASSERT_NE(block.mutexHandle, nullptr);
    leaveTheMutexToADeadHolder(names);
    // The first Read inherits the mutex from the dead holder and reports it. The second must find
    // an ordinary mutex and stay silent; had the first not restored it, the second would fail to
    // lock.
    EXPECT_EQ(logOf([&] {
                  block.Read();
                  block.Read();
              }),
              "The mutex of " + std::string(names.shared()) +
                  " was held by a thread that ended; it is free again, and the bytes may be "
                  "torn\n");
}

// The tag at offset 14 names the PID namespace of the mutex object's creator.
TEST(OpenMessages, AnotherPidNamespacesMutexIsLoggedRefused) {
    shmtest::UniqueNames names;
    std::vector<unsigned char> bytes(kSize, 0);
    // This open creates the mutex object and stamps the tag; the block opened later finds it
    // already there.
    QMSharedMemory creator(names.shared(), names.mutex(), QMSharedMemReadWrite, bytes.data(),
                           kSize);
    MutexObjectBytes object(names.mutex());
    ASSERT_NE(object.bytes(), nullptr);
    std::uint16_t tag;
    std::memcpy(&tag, object.bytes() + MutexObjectBytes::kTagAt, sizeof tag);
    ASSERT_NE(tag, 0) << "the creator stamps its PID namespace";
    // XOR with a nonzero constant changes the tag whatever it was, for example 0x1234 becomes
    // 0x486E, so it no longer matches this process's namespace.
    tag = static_cast<std::uint16_t>(tag ^ 0x5A5A);
    std::memcpy(object.bytes() + MutexObjectBytes::kTagAt, &tag, sizeof tag);

    // Starts as its own address, which is not null, so the null expected at the end must have come
    // from the block.
    void* mutex = &mutex;
    // Two lines in this order: the mutex is refused first, then the open succeeds without it.
    EXPECT_EQ(logOf([&] {
                  QMSharedMemory block(names.shared(), names.mutex(), QMSharedMemRead, bytes.data(),
                                       kSize);
                  // The block is gone when the lambda returns, so its handle is copied out here
                  // and afterwards only compared with null.
                  mutex = block.mutexHandle;
              }),
              "No mutex for " + std::string(names.shared()) +
                  ": its mutex object was made in another PID namespace\nOpened " + names.shared() +
                  " for read\n");
    EXPECT_EQ(mutex, nullptr);
}

// Tag 0: a creator that could not tell its namespace. The block still uses the mutex, and says
// that nothing checked it.
TEST(OpenMessages, AnUntaggedMutexIsLoggedUnchecked) {
    shmtest::UniqueNames names;
    std::vector<unsigned char> bytes(kSize, 0);
    QMSharedMemory creator(names.shared(), names.mutex(), QMSharedMemReadWrite, bytes.data(),
                           kSize);
    MutexObjectBytes object(names.mutex());
    ASSERT_NE(object.bytes(), nullptr);
    // Clears both bytes of the 16-bit tag and leaves its neighbours alone.
    std::memset(object.bytes() + MutexObjectBytes::kTagAt, 0, 2);

    // Starts null, the reverse of the refused case, because here the block is expected to supply a
    // handle.
    void* mutex = nullptr;
    EXPECT_EQ(logOf([&] {
                  QMSharedMemory block(names.shared(), names.mutex(), QMSharedMemRead, bytes.data(),
                                       kSize);
                  mutex = block.mutexHandle;
              }),
              "The mutex of " + std::string(names.shared()) +
                  " was made by a process that could not tell its PID namespace: a peer in "
                  "another one would not be caught\nOpened " +
                  names.shared() + " for read\n");
    EXPECT_NE(mutex, nullptr);
}
#endif

}  // namespace
