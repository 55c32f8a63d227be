// Scope ends and saves when memory runs out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failing_allocations.h"
#include "profile_fixture.h"

namespace {

using ProfileOutOfMemory = ProfileFixture;

TEST_F(ProfileOutOfMemory, ASaveWithoutMemoryKeepsEveryRecord) {
    endScopes("early", 1999);
    {
        // The save's line buffer cannot be had; a record still can.
        FailingAllocations failing(4096);
        endScopes("last", 1);
    }
    EXPECT_EQ(takeErrors(), "Failed to open file for writing: " + kReportPath + "\n");
    EXPECT_EQ(reportText(), "");

    endScopes("after", 1);  // 2001 records: this end saves them all
    const std::vector<std::string> names = reportNames();
    ASSERT_EQ(names.size(), 2001u);
    EXPECT_EQ(names[0], "early");
    EXPECT_EQ(names[1998], "early");
    EXPECT_EQ(names[1999], "last");
    EXPECT_EQ(names[2000], "after");
}

TEST_F(ProfileOutOfMemory, AScopeEndWithoutMemoryDropsOnlyItsRecord) {
    endScopes("kept", 1);
    {
        FailingAllocations failing(1);
        endScopes("dropped", 1);
    }
    endScopes("kept too", 1);
    QMPROFILE_SAVE();
    EXPECT_EQ(reportNames(), (std::vector<std::string>{"kept", "kept too"}));
}

}  // namespace
