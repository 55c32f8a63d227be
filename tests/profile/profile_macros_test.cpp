// QMPROFILE_SCOPE and QMPROFILE_FUNCTION with profiling on here, and off in
// profile_macros_off.cpp, which is built with QUELLMOOR_PROFILE=0.
#include <QuellmoorCommon/profile/Profile.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profile_fixture.h"

// From profile_macros_off.cpp: the same macros, switched off.
int workProfiledWithTheSwitchOff();

namespace {

using Names = std::vector<std::string>;
using ProfileMacros = ProfileFixture;

void updateWorld() {
    QMPROFILE_FUNCTION();
    QMPROFILE_SCOPE("first");
    QMPROFILE_SCOPE(std::string("second"));  // a second scope in the same block
    { QMPROFILE_SCOPE("inner"); }
}

TEST_F(ProfileMacros, EachMacroIsANamedScopeOfItsOwn) {
    updateWorld();
    QMPROFILE_SAVE();
    EXPECT_EQ(reportNames(), (Names{"inner", "second", "first", "updateWorld"}));
}

TEST_F(ProfileMacros, SwitchedOffTheyLeaveNoRecord) {
    EXPECT_EQ(workProfiledWithTheSwitchOff(), 3);
    QMPROFILE_SAVE();
    EXPECT_EQ(reportText(), "");
}

}  // namespace
