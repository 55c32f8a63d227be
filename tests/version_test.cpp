// QuellmoorCommon/Version.h gives the project's version, as numbers and as a string.
#include <gtest/gtest.h>

#include <QuellmoorCommon/QuellmoorCommon.h>

#include <string>

namespace {

TEST(Version, NumbersAndStringAreTheProjectsVersion) {
    const std::string numbers = std::to_string(QUELLMOOR_VERSION_MAJOR) + "." +
                                std::to_string(QUELLMOOR_VERSION_MINOR) + "." +
                                std::to_string(QUELLMOOR_VERSION_PATCH);
    EXPECT_EQ(numbers, QUELLMOOR_PROJECT_VERSION);
    EXPECT_EQ(std::string(QUELLMOOR_VERSION_STRING), QUELLMOOR_PROJECT_VERSION);
}

}  // namespace
