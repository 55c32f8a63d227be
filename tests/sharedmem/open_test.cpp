// Opening a block: good and bad names, sizes and types, and objects that do not fit.
#include <QuellmoorCommon/sharedmem/SharedMemory.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "shm_test_support.h"

namespace {

using shmtest::UniqueNames;

// Default length of filled() as well as the size most blocks here open with. The two must match: a
// copy moves this many bytes to or from the local buffer, and the vectors are compared whole.
constexpr int kSize = 64;
#if defined(_WIN32)
constexpr std::size_t kOverLongMutexName = 300;
#else
// 250 characters alone would fit a 255-byte NAME_MAX. With the nine of "qm-mutex." in front the
// name reaches 259, so it is the prefixed length that is refused.
constexpr std::size_t kOverLongMutexName = 250;
#endif

std::vector<unsigned char> filled(unsigned char value, int size = kSize) {
    return std::vector<unsigned char>(static_cast<std::size_t>(size), value);
}

// False means only that stat failed, whatever the reason, so a missing parent directory also reads
// as an absent path.
bool pathExists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

TEST(Open, EveryTypeGivesTheSameWorkingBlock) {
    for (QMSharedMemType type : {QMSharedMemRead, QMSharedMemWrite, QMSharedMemReadWrite}) {
        SCOPED_TRACE(type);
        UniqueNames names;
        std::vector<unsigned char> writerBytes = filled(0x5A);
        std::vector<unsigned char> readerBytes = filled(0);
        // Both blocks use the same names but separate buffers, so bytes can reach the reader only
        // through the shared object. The writer also writes when its type is QMSharedMemRead: the
        // type does not limit the direction of a copy.
        QMSharedMemory writer(names.shared(), names.mutex(), type, writerBytes.data(), kSize);
        QMSharedMemory reader(names.shared(), names.mutex(), type, readerBytes.data(), kSize);
        ASSERT_TRUE(writer.IsInitialized());
        ASSERT_TRUE(reader.IsInitialized());
        EXPECT_NE(writer.mutexHandle, nullptr);

        writer.Write();
        reader.Read();
        EXPECT_EQ(readerBytes, writerBytes);
        EXPECT_TRUE(shmtest::sharedMemoryObjectExists(shmtest::sharedObjectPath(names.shared())));
        EXPECT_TRUE(shmtest::sharedMemoryObjectExists(shmtest::mutexObjectPath(names.mutex())));
    }
}

// A block over no local buffer opens; its copies skip the copy but still give the mutex back.
TEST(Open, CopiesOverANullLocalBufferTouchNothing) {
    UniqueNames names;
    std::vector<unsigned char> peerBytes = filled(0x5A);
    QMSharedMemory peer(names.shared(), names.mutex(), QMSharedMemReadWrite, peerBytes.data(),
                        kSize);
    QMSharedMemory block(names.shared(), names.mutex(), QMSharedMemReadWrite, nullptr, kSize);
    ASSERT_TRUE(block.IsInitialized());
    peer.Write();

    block.Read();
    block.Write();
    block.ReadUnsafe();
    block.WriteUnsafe();

    std::vector<unsigned char> seen = filled(0);
    // Points the peer at a zeroed buffer, so the last Read shows what the object holds now, while
    // peerBytes keeps the 0x5A it is compared with.
    peer.localBuffer = seen.data();
    bool takenElsewhere = false;
    // Asks from another thread, because a recursive mutex would let the thread that still owns it
    // in again and hide a lock left behind. The unlock stays on the thread that took it, and join
    // comes before the result is read.
    std::thread([&] {
        takenElsewhere = peer.WaitMutex();
        if (takenElsewhere) peer.UnlockMutex();
    }).join();
    EXPECT_TRUE(takenElsewhere);
    peer.Read();
    EXPECT_EQ(seen, peerBytes);
}

TEST(Open, ANewObjectStartsZeroed) {
    UniqueNames names;
    // Starts from a nonzero fill, so the zeros expected below can only come from the copy.
    std::vector<unsigned char> bytes = filled(0xEE);
    QMSharedMemory block(names.shared(), names.mutex(), QMSharedMemRead, bytes.data(), kSize);
    ASSERT_TRUE(block.IsInitialized());
    block.Read();
    EXPECT_EQ(bytes, filled(0));
}

TEST(Open, AnExistingLargerObjectIsOpenedWithItsBytes) {
    UniqueNames names;
    // Has to come before the block, which then finds a 128-byte object and maps and copies only
    // the first 64 bytes.
    shmtest::createForeignObject(names.shared(), 2 * kSize, 0x33);
    std::vector<unsigned char> bytes = filled(0);
    QMSharedMemory block(names.shared(), names.mutex(), QMSharedMemRead, bytes.data(), kSize);
    ASSERT_TRUE(block.IsInitialized());
    block.Read();
    EXPECT_EQ(bytes, filled(0x33));
}

// A peer made the object smaller than the block: mapping it whole would put pages past its end
// in the view, and the first copy would die of SIGBUS.
struct OverSmallerObject {
    static constexpr int kObjectSize = 4096;
    static constexpr int kBlockSize = 3 * 4096;
    // Members are initialised in the order they are declared: names and bytes must stay above
    // block, whose initialiser uses both.
    UniqueNames names;
    std::vector<unsigned char> bytes = filled(0x77, kBlockSize);
    // createdFirst runs while the constructor's arguments are evaluated, so the 4096-byte object
    // already exists when the block asks for 12288.
    QMSharedMemory block{createdFirst(names), names.mutex(), QMSharedMemReadWrite, bytes.data(),
                         kBlockSize};

    static const char* createdFirst(const UniqueNames& names) {
        shmtest::createForeignObject(names.shared(), kObjectSize, 0x11);
        return names.shared();
    }
};

TEST(Open, AnObjectSmallerThanTheBufferFailsTheOpen) {
    OverSmallerObject over;
    EXPECT_FALSE(over.block.IsInitialized());
#if defined(_WIN32)
    // Here the mapping handle outlives the refused view, so a set mapHandle does not mean the
    // block is open; IsInitialized is what tells.
    EXPECT_NE(over.block.mapHandle, nullptr);
#else
    EXPECT_EQ(over.block.mapHandle, nullptr) << "POSIX keeps only a mapped view of the object";
#endif
    EXPECT_EQ(over.block.sharedView, nullptr);
    EXPECT_NE(over.block.mutexHandle, nullptr) << "the mutex is opened even when the view fails";
}

TEST(Open, ABlockOverASmallerObjectCopiesNothing) {
    OverSmallerObject over;
    over.block.Write();
    over.block.WriteUnsafe();
    over.block.Read();
    over.block.ReadUnsafe();
    // Checks both directions: the reads left 0x77 in the local buffer, and the writes left 0x11 in
    // the object, even in the first 4096 bytes that do exist.
    EXPECT_EQ(over.bytes, filled(0x77, OverSmallerObject::kBlockSize));
    EXPECT_EQ(shmtest::foreignObjectBytes(over.names.shared(), OverSmallerObject::kObjectSize),
              filled(0x11, OverSmallerObject::kObjectSize));
}

// A block whose shared name is refused, so its open fails before it makes anything.
struct FailedOpen {
    // Kept as a member above block, because block is built from its c_str() pointer.
    const std::string slashed =
        shmtest::uniqueName("slashed") + shmtest::kRefusedSeparator + "inner";
    UniqueNames names;
    std::vector<unsigned char> bytes = filled(0x42);
    QMSharedMemory block{slashed.c_str(), names.mutex(), QMSharedMemRead, bytes.data(), kSize};
};

TEST(Open, AFailedOpenCopiesNothing) {
    FailedOpen failed;
    QMSharedMemory& block = failed.block;
    EXPECT_FALSE(block.IsInitialized());
    EXPECT_EQ(block.mapHandle, nullptr);
    EXPECT_EQ(block.mutexHandle, nullptr);
    EXPECT_EQ(block.sharedView, nullptr);
    block.Read();
    block.ReadUnsafe();
    EXPECT_EQ(failed.bytes, filled(0x42));
    EXPECT_FALSE(block.WaitMutex());
    // The mutex name is a good one, so a mutex object here would mean the open went on after the
    // shared name was refused.
    EXPECT_FALSE(shmtest::sharedMemoryObjectExists(shmtest::mutexObjectPath(failed.names.mutex())));
}

TEST(Open, DestroyAfterAFailedOpenLeavesTheWorker) {
    FailedOpen failed;
    QMSharedMemory& block = failed.block;
    // The loop sees the clear flag at once; Destroy leaves the stored thread alone.
    std::thread* worker = new std::thread([&block] { block.ThreadRead(); });
    // The test keeps its own pointer, since on a block that failed to open Destroy neither joins
    // the thread nor clears the field. Joining and deleting are left to the test.
    block.workerThread = worker;
    block.Destroy();
    EXPECT_EQ(block.workerThread, worker);
    ASSERT_TRUE(worker->joinable());
    // Must come before the delete: destroying a std::thread that is still joinable calls
    // std::terminate.
    worker->join();
    delete worker;
    EXPECT_FALSE(shmtest::sharedMemoryObjectExists(shmtest::mutexObjectPath(failed.names.mutex())));
}

struct BadInput {
    // Names the row in failure traces, and on Windows also picks the rows to drop, so a renamed
    // row must be renamed in posixOnly too.
    const char* what;
    std::string sharedName;  // "<null>" stands for a null pointer
    int size;
    // A plain int, so that a row can hold values outside the enum, such as 3 and -1;
    // forEachBadInput casts it.
    int type;
    // Paths that must not exist afterwards, inside or outside the shm namespace.
    std::vector<std::string> neverCreated;
};

// The suffixes -0 to -5 give the rows different paths, so an object left by one row is not blamed
// on another.
std::vector<BadInput> badInputs() {
    const std::string plain = shmtest::uniqueName("bad");
    // Joined to /dev/shm/, the name "../" plus this would resolve to a path directly under /dev,
    // which is the one the row checks.
    const std::string escaping = shmtest::uniqueName("escape");
    // Mutex objects carry this prefix under /dev/shm, so a shared block with such a name could
    // land on some block's mutex object.
    const std::string reserved = "qm-mutex." + shmtest::uniqueName("reserved");
    const std::string shmDir = "/dev/shm/";
    std::vector<BadInput> inputs = {
        {"size zero", plain + "-0", 0, QMSharedMemRead, {shmDir + plain + "-0"}},
        {"size minus one", plain + "-1", -1, QMSharedMemWrite, {shmDir + plain + "-1"}},
        {"size INT_MIN", plain + "-2", INT_MIN, QMSharedMemReadWrite, {shmDir + plain + "-2"}},
        {"type 3", plain + "-3", kSize, 3, {shmDir + plain + "-3"}},
        {"type -1", plain + "-4", kSize, -1, {shmDir + plain + "-4"}},
        {"null name", "<null>", kSize, QMSharedMemRead, {}},
        {"empty name", "", kSize, QMSharedMemRead, {}},
        {"slashed name",
         plain + "-5" + shmtest::kRefusedSeparator + "x",
         kSize,
         QMSharedMemRead,
         {shmDir + plain + "-5"}},
        {"climbing name", "../" + escaping, kSize, QMSharedMemRead, {"/dev/" + escaping}},
        {"dot name", "..", kSize, QMSharedMemRead, {}},
        {"over-long name", plain + std::string(300, 'x'), kSize, QMSharedMemRead, {}},
        {"mutex object prefix", reserved, kSize, QMSharedMemRead, {shmDir + reserved}},
    };
#if defined(_WIN32)
    // Plain object names on Windows; only the POSIX layer's shm namespace refuses them.
    const auto posixOnly = [](const BadInput& input) {
        // Copied into a std::string so that == compares the text and not two pointers.
        const std::string what = input.what;
        return what == "climbing name" || what == "dot name" || what == "mutex object prefix";
    };
    inputs.erase(std::remove_if(inputs.begin(), inputs.end(), posixOnly), inputs.end());
#endif
    return inputs;
}

// A block opened on each bad input, handed to `check` while it is still open.
void forEachBadInput(const std::function<void(const BadInput&, const UniqueNames&, QMSharedMemory&,
                                              std::vector<unsigned char>&)>& check) {
    for (const BadInput& input : badInputs()) {
        SCOPED_TRACE(input.what);
        // New names for each row, so a mutex object found by the check belongs to this row's open.
        UniqueNames names;
        std::vector<unsigned char> bytes = filled(0x24);
        const char* sharedName = input.sharedName == "<null>" ? nullptr : input.sharedName.c_str();
        QMSharedMemory block(sharedName, names.mutex(), static_cast<QMSharedMemType>(input.type),
                             bytes.data(), input.size);
        check(input, names, block, bytes);
    }
}

TEST(Open, BadInputFailsTheOpen) {
    forEachBadInput([](const BadInput&, const UniqueNames&, QMSharedMemory& block,
                       std::vector<unsigned char>& bytes) {
        EXPECT_FALSE(block.IsInitialized());
        EXPECT_EQ(block.sharedView, nullptr);
        EXPECT_EQ(block.mutexHandle, nullptr);
        block.Write();
        block.Read();
        block.ReadUnsafe();
        block.WriteUnsafe();
        block.Destroy();
        // The buffer has kSize bytes whatever size the row claims, and must still hold its fill
        // after all four copies and Destroy.
        EXPECT_EQ(bytes, filled(0x24));
    });
}

TEST(Open, BadInputCreatesNothing) {
    forEachBadInput([](const BadInput& input, const UniqueNames& names, QMSharedMemory& block,
                       std::vector<unsigned char>&) {
        // Nor do its copies or Destroy.
        block.Write();
        block.Read();
        block.ReadUnsafe();
        block.WriteUnsafe();
        block.Destroy();
        // Each row comes with a good mutex name, so this fails if the mutex is made before the
        // input has been refused.
        EXPECT_FALSE(shmtest::sharedMemoryObjectExists(shmtest::mutexObjectPath(names.mutex())));
        // Rows with an empty list have no path to look for and rest on the mutex check alone.
        for (const std::string& path : input.neverCreated) {
            EXPECT_FALSE(pathExists(path)) << path;
        }
    });
}

TEST(Open, ABadMutexNameLeavesAnOpenBlockWithoutMutex) {
    const std::vector<std::pair<const char*, std::string>> mutexNames = {
        {"null", "<null>"},
        {"empty", ""},
        {"slashed", shmtest::uniqueName("mutex") + shmtest::kRefusedSeparator + "x"},
        // POSIX: with the mutex object's prefix beyond NAME_MAX; Windows: beyond MAX_PATH.
        {"over-long", std::string(kOverLongMutexName, 'm')},
    };
    for (const auto& [what, mutexName] : mutexNames) {
        SCOPED_TRACE(what);
        UniqueNames names;
        std::vector<unsigned char> bytes = filled(0x61);
        // The reverse of a bad shared name: the memory opens without its mutex, so IsInitialized
        // being true does not promise that guarded copies work.
        QMSharedMemory block(names.shared(), mutexName == "<null>" ? nullptr : mutexName.c_str(),
                             QMSharedMemReadWrite, bytes.data(), kSize);
        ASSERT_TRUE(block.IsInitialized());
        EXPECT_EQ(block.mutexHandle, nullptr);
        EXPECT_FALSE(block.WaitMutex());
        block.LockMutex();  // returns at once without a mutex

        block.Write();  // guarded copies need the mutex
        // Looked at before WriteUnsafe runs: a new object is all zeros, so any 0x61 here would
        // come from the guarded Write.
        EXPECT_EQ(shmtest::foreignObjectBytes(names.shared(), kSize), filled(0));
        block.WriteUnsafe();
        EXPECT_EQ(shmtest::foreignObjectBytes(names.shared(), kSize), filled(0x61));

        // With no mutex the worker only tests the flag, and Destroy still ends it.
        block.workerThread = new std::thread([&block] { block.ThreadWrite(); });
        block.Destroy();
        // Unlike after a failed open, Destroy takes charge of the worker here and clears the
        // field, so the test must not join or delete it.
        EXPECT_EQ(block.workerThread, nullptr);
    }
}

// A mutex object of someone else's making, of the wrong size, is not used as a mutex.
TEST(Open, AMutexObjectThatIsNotOursGivesNoMutex) {
    UniqueNames names;
    // createForeignObject is given bare names elsewhere, so substr(1) drops the first character of
    // the object path. The 16-byte object must exist before the block opens, so that the block
    // meets it instead of making its own.
    shmtest::createForeignObject(shmtest::mutexObjectPath(names.mutex()).substr(1), 16, 0xFF);
    std::vector<unsigned char> bytes = filled(0);
    QMSharedMemory block(names.shared(), names.mutex(), QMSharedMemRead, bytes.data(), kSize);
    // A refused mutex object does not fail the open; only mutexHandle shows it.
    EXPECT_TRUE(block.IsInitialized());
    EXPECT_EQ(block.mutexHandle, nullptr);
}

}  // namespace
