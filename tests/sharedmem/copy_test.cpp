// Copies of every size, the large ones that take another way included, between local buffers at
// any offset: every byte arrives and nothing beside the buffers changes.
#include <QuellmoorCommon/sharedmem/SharedMemory.h>
#include <QuellmoorCommon/sharedmem/detail/block_bytes.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "shm_test_support.h"

namespace quellmoor::sharedmem {

// The stores by name, in the tests' names and their output.
void PrintTo(StreamingStores stores, std::ostream* out) {
    *out << (stores == StreamingStores::avx ? "avx" : "sse2");
}

}  // namespace quellmoor::sharedmem

namespace {

constexpr std::size_t kGuard = 64;
constexpr unsigned char kGuardByte = 0xEE;

// A local buffer of `size` bytes at `offset` into storage whose other bytes are guards.
class GuardedBuffer {
  public:
    GuardedBuffer(std::size_t size, std::size_t offset)
        : storage_(offset + size + kGuard, kGuardByte), offset_(offset) {}
    unsigned char* data() { return storage_.data() + offset_; }
    bool guardsIntact() const {
        const auto isGuard = [](unsigned char byte) { return byte == kGuardByte; };
        return std::all_of(storage_.begin(), storage_.begin() + static_cast<long>(offset_),
                           isGuard) &&
               std::all_of(storage_.end() - static_cast<long>(kGuard), storage_.end(), isGuard);
    }

  private:
    std::vector<unsigned char> storage_;
    std::size_t offset_;
};

TEST(Copy, EverySizeArrivesWholeWithinItsBuffer) {
    constexpr std::size_t kLarge = quellmoor::sharedmem::kLargeBlockBytes;
    for (std::size_t size : {std::size_t{1}, std::size_t{63}, std::size_t{4096}, kLarge - 1, kLarge,
                             kLarge + 3, 4 * kLarge + 5}) {
        for (std::size_t offset : {0, 1, 3, 48, 100}) {
            SCOPED_TRACE("size " + std::to_string(size) + ", offset " + std::to_string(offset));
            shmtest::UniqueNames names;
            GuardedBuffer written(size, offset), read(size, offset);
            for (std::size_t i = 0; i < size; ++i) {
                written.data()[i] = static_cast<unsigned char>(i * 131 + 7);
            }
            const int blockSize = static_cast<int>(size);
            QMSharedMemory writer(names.shared(), names.mutex(), QMSharedMemReadWrite,
                                  written.data(), blockSize);
            QMSharedMemory reader(names.shared(), names.mutex(), QMSharedMemReadWrite, read.data(),
                                  blockSize);
            ASSERT_TRUE(writer.IsInitialized());
            ASSERT_TRUE(reader.IsInitialized());

            writer.Write();
            reader.Read();
            EXPECT_TRUE(std::equal(written.data(), written.data() + size, read.data()));
            EXPECT_TRUE(read.guardsIntact());
            EXPECT_TRUE(written.guardsIntact());
        }
    }
}

// The streaming copy on its own, in each kind of store the processor runs, at every alignment of
// either side and sizes around its cache lines: every byte arrives, nothing beside the target
// changes.
class CopyTable : public testing::TestWithParam<quellmoor::sharedmem::StreamingStores> {};

TEST_P(CopyTable, StreamingCopyArrivesWholeAtAnyAlignment) {
    if (!quellmoor::sharedmem::streamingStoresRun(GetParam())) {
        GTEST_SKIP() << "this build or processor does not stream with these stores";
    }
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{63}, std::size_t{64},
          std::size_t{65}, std::size_t{127}, std::size_t{4099}, std::size_t{65536 + 17}}) {
        for (std::size_t from : {0, 1, 16, 63}) {
            for (std::size_t to : {0, 1, 8, 32, 63}) {
                SCOPED_TRACE("size " + std::to_string(size) + ", offsets " + std::to_string(from) +
                             " and " + std::to_string(to));
                GuardedBuffer source(size, from), target(size, to);
                for (std::size_t i = 0; i < size; ++i) {
                    source.data()[i] = static_cast<unsigned char>(i * 131 + 7);
                }
                quellmoor::sharedmem::copyStreaming(target.data(), source.data(), size, GetParam());
                EXPECT_TRUE(std::equal(source.data(), source.data() + size, target.data()));
                EXPECT_TRUE(target.guardsIntact());
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryStore, CopyTable,
                         testing::Values(quellmoor::sharedmem::StreamingStores::sse2,
                                         quellmoor::sharedmem::StreamingStores::avx),
                         testing::PrintToStringParamName());

// A block of the size from which the copy streams, both ways, beside a buffer a few bytes past a
// cache line.
TEST(Copy, StreamedBlockArrivesWhole) {
    const std::size_t size = quellmoor::sharedmem::streamingCopyBytes();
    if (size == 0 || size > (64u << 20)) GTEST_SKIP() << "this build or processor does not stream";
    shmtest::UniqueNames names;
    GuardedBuffer written(size + 5, 3), read(size + 5, 40);
    for (std::size_t i = 0; i < size + 5; ++i) {
        written.data()[i] = static_cast<unsigned char>(i * 131 + 7);
    }
    const int blockSize = static_cast<int>(size + 5);
    QMSharedMemory writer(names.shared(), names.mutex(), QMSharedMemReadWrite, written.data(),
                          blockSize);
    QMSharedMemory reader(names.shared(), names.mutex(), QMSharedMemReadWrite, read.data(),
                          blockSize);
    ASSERT_TRUE(writer.IsInitialized());
    ASSERT_TRUE(reader.IsInitialized());
    writer.Write();
    reader.Read();
    EXPECT_TRUE(std::equal(written.data(), written.data() + size + 5, read.data()));
    EXPECT_TRUE(read.guardsIntact());
    EXPECT_TRUE(written.guardsIntact());
}

}  // namespace
