// What opening tells Debug::Log, read back from stderr in a build where the log prints.
#include <QuellmoorCommon/sharedmem/SharedMemory.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "shm_test_support.h"

namespace {

constexpr int kSize = 4096;

// Everything written to file descriptor 2 while `open` runs.
template <typename Open>
std::string logOf(Open open) {
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(capture), STDERR_FILENO);
    open();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    std::rewind(capture);
    for (int c = std::fgetc(capture); c != EOF; c = std::fgetc(capture)) {
        text += static_cast<char>(c);
    }
    std::fclose(capture);
    return text;
}

struct TypeWords {
    QMSharedMemType type;
    const char* word;
};

const TypeWords kTypes[] = {
    {QMSharedMemRead, "read"}, {QMSharedMemWrite, "write"}, {QMSharedMemReadWrite, "readwrite"}};

TEST(SharedMemoryOpenMessages, EachTypeLogsItsWordForSuccessAndForBothFailures) {
    for (const TypeWords& entry : kTypes) {
        SCOPED_TRACE(entry.word);
        std::vector<unsigned char> bytes(kSize, 0);
        const std::string word = entry.word;

        shmtest::UniqueNames opened;
        EXPECT_EQ(logOf([&] {
                      QMSharedMemory block(opened.shared(), opened.mutex(), entry.type,
                                           bytes.data(), kSize);
                  }),
                  "Opened " + std::string(opened.shared()) + " for " + word + "\n");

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
        std::vector<unsigned char> pages(2 * kPage, 0);
        shmtest::UniqueNames small;
        shmtest::createForeignObject(small.shared(), kPage, 0);
        EXPECT_EQ(logOf([&] {
                      QMSharedMemory block(small.shared(), small.mutex(), entry.type, pages.data(),
                                           2 * kPage);
                  }),
                  "Failed to open " + std::string(small.shared()) + " for " + word + "\n");

        shmtest::UniqueNames empty;
        EXPECT_EQ(logOf([&] {
                      QMSharedMemory block(empty.shared(), empty.mutex(), entry.type, bytes.data(),
                                           INT_MIN);
                  }),
                  "Failed to open " + std::string(empty.shared()) + " for " + word + "\n");
    }
}

TEST(SharedMemoryOpenMessages, AnUnknownTypeLogsNothing) {
    shmtest::UniqueNames names;
    std::vector<unsigned char> bytes(kSize, 0);
    EXPECT_EQ(logOf([&] {
                  QMSharedMemory block(names.shared(), names.mutex(),
                                       static_cast<QMSharedMemType>(3), bytes.data(), kSize);
              }),
              "");
}

TEST(SharedMemoryOpenMessages, ANullNameIsLoggedAsEmptyNotRead) {
    std::vector<unsigned char> bytes(kSize, 0);
    EXPECT_EQ(logOf([&] {
                  QMSharedMemory block(nullptr, nullptr, QMSharedMemRead, bytes.data(), kSize);
              }),
              "Failed to open  for read\n");
}

}  // namespace
