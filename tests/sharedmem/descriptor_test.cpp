// A block keeps no descriptor once it is open: the mappings keep its objects, so the number of
// blocks a host can open is not bounded by its descriptors.
#include <QuellmoorCommon/sharedmem/SharedMemory.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shm_test_support.h"

namespace {

// This process's descriptors open on the file at `path`.
std::vector<int> descriptorsOn(const std::string& path) {
    std::vector<int> found;
    struct stat file;
    if (stat(path.c_str(), &file) != 0) return found;
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) return found;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        const int descriptor = std::stoi(entry->d_name);
        struct stat open;
        if (fstat(descriptor, &open) == 0 && open.st_dev == file.st_dev &&
            open.st_ino == file.st_ino) {
            found.push_back(descriptor);
        }
    }
    closedir(folder);
    return found;
}

// With a standard stream closed, an open takes its number for a moment: the block must not keep
// it, or the host's writes to that stream would land in the shared object.
TEST(Descriptor, NoneIsKeptEvenWithStandardStreamsClosed) {
    const std::vector<std::vector<int>> closedSets = {{}, {0}, {1}, {2}, {0, 1, 2}};
    for (const std::vector<int>& closed : closedSets) {
        SCOPED_TRACE("closed: " + ::testing::PrintToString(closed));
        shmtest::UniqueNames names;
        std::vector<int> saved;
        for (int stream : closed) {
            saved.push_back(fcntl(stream, F_DUPFD_CLOEXEC, 10));
            close(stream);
        }
        std::vector<unsigned char> bytes(64, 0x2B);
        QMSharedMemory block(names.shared(), names.mutex(), QMSharedMemReadWrite, bytes.data(), 64);
        for (std::size_t i = 0; i < closed.size(); ++i) {
            dup2(saved[i], closed[i]);
            close(saved[i]);
        }
        ASSERT_TRUE(block.IsInitialized());
        EXPECT_EQ(descriptorsOn("/dev/shm/" + std::string(names.shared())), std::vector<int>{});
        EXPECT_EQ(descriptorsOn("/dev/shm/qm-mutex." + std::string(names.mutex())),
                  std::vector<int>{});
        // The mapping alone still carries the bytes both ways.
        block.Write();
        EXPECT_EQ(shmtest::foreignObjectBytes(names.shared(), 64), bytes);
        EXPECT_EQ(block.mapHandle, block.sharedView) << "the mapping is what the block keeps";
    }
}

// Restores the descriptor limit however the test ends.
class DescriptorLimit {
  public:
    explicit DescriptorLimit(rlim_t soft) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        lowered_ = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;
    bool lowered() const { return lowered_; }

  private:
    rlimit saved_{};
    bool lowered_ = false;
};

TEST(Descriptor, FarMoreBlocksThanDescriptorsOpen) {
    constexpr int kLimit = 64;
    constexpr int kBlocks = 200;
    std::vector<std::unique_ptr<shmtest::UniqueNames>> names;
    for (int i = 0; i < kBlocks; ++i) names.push_back(std::make_unique<shmtest::UniqueNames>());
    std::vector<unsigned char> bytes(64, 0);
    int opened = 0;
    {
        const DescriptorLimit limit(kLimit);
        ASSERT_TRUE(limit.lowered());
        for (const auto& pair : names) {
            QMSharedMemory block(pair->shared(), pair->mutex(), QMSharedMemReadWrite, bytes.data(),
                                 64);
            if (block.IsInitialized() && block.mutexHandle != nullptr) ++opened;
            block.Destroy();
        }
    }
    EXPECT_EQ(opened, kBlocks);
}

}  // namespace
