// The descriptors a block keeps: never a standard stream's number, and closed on exec.
#include <QuellmoorCommon/sharedmem/SharedMemory.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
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

// With a standard stream closed, the next open takes its number: a block keeping it would take
// the host's writes to that stream into the shared object. Each set of standard streams closed
// for the open; `check` gets the descriptors the open block keeps.
void forEachClosedSet(const std::function<void(const std::vector<int>&)>& check) {
    const std::vector<std::vector<int>> closedSets = {{0}, {1}, {2}, {0, 1, 2}};
    for (const std::vector<int>& closed : closedSets) {
        SCOPED_TRACE("closed: " + ::testing::PrintToString(closed));
        shmtest::UniqueNames names;
        std::vector<int> saved;
        for (int stream : closed) {
            saved.push_back(fcntl(stream, F_DUPFD_CLOEXEC, 10));
            close(stream);
        }
        std::vector<unsigned char> bytes(64, 0);
        QMSharedMemory block(names.shared(), names.mutex(), QMSharedMemReadWrite, bytes.data(), 64);
        for (std::size_t i = 0; i < closed.size(); ++i) {
            dup2(saved[i], closed[i]);
            close(saved[i]);
        }
        ASSERT_TRUE(block.IsInitialized());

        const std::vector<int> kept = descriptorsOn("/dev/shm/" + std::string(names.shared()));
        ASSERT_FALSE(kept.empty()) << "the shared object's descriptor is kept";
        check(kept);
    }
}

TEST(BlockDescriptors, AreNoStandardStreamsWithThoseClosed) {
    forEachClosedSet([](const std::vector<int>& kept) {
        for (int descriptor : kept) EXPECT_GT(descriptor, 2);
    });
}

TEST(BlockDescriptors, AreNotInheritedWithStreamsClosed) {
    forEachClosedSet([](const std::vector<int>& kept) {
        for (int descriptor : kept)
            EXPECT_NE(fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0) << descriptor;
    });
}

}  // namespace
