// The report's lines over the fake clock, where every duration is known exactly: the
// millisecond formatting, negative durations, and a save whose writes fail part of the way.
#include <QuellmoorCommon/profile/Profile.h>
#include <QuellmoorCommon/time/SystemTime.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "fake_clock_platform.h"
#include "profile_fixture.h"
#if !defined(_WIN32)
#include "file_size_limit.h"
#endif

namespace {

using fake_clock::controls;

constexpr unsigned long long kBase = 1ULL << 40;

class ProfileReport : public ProfileFixture {
  protected:
    void SetUp() override {
        ProfileFixture::SetUp();
        fake_clock::startAsFreshLoad();
        SystemTime::Init(kBase);
        controls.counter = kBase;
    }

    // A scope that starts at the base and ends offsetTicks after it (nanoseconds).
    static void endScopeLasting(const std::string& name, long long offsetTicks) {
        controls.counter = kBase;
        QMProfileScope scope(name);
        controls.counter = kBase + static_cast<unsigned long long>(offsetTicks);
    }
};

struct DurationCase {
    long long nanoseconds;
    const char* written;
};

TEST_F(ProfileReport, DurationsAreMillisecondsToSixDigits) {
    const DurationCase cases[] = {
        {12345670, "12.3457"},
        {2500000000, "2500"},
        {0, "0"},
        {-4000000, "-4"},
        {120, "0.00012"},
        {10, "1e-05"},
        {1234567800000, "1.23457e+06"},
        {1500000, "1.5"},
        {999999500000, "1e+06"},
        {100000, "0.1"},
    };
    for (const DurationCase& c : cases) endScopeLasting("d", c.nanoseconds);
    QMPROFILE_SAVE();

    const std::vector<std::string> lines = reportLines();
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(cases[i].nanoseconds);
        EXPECT_EQ(lines[i], std::string("d : ") + cases[i].written);
    }
}

// A save keeps its buffers for the next one, and gives back those that grew past their limit:
// saves that grow, shrink and grow again past it must each write their own lines and no others.
TEST_F(ProfileReport, SavesOfEverySizeWriteTheirOwnLinesOnly) {
    struct SaveCase {
        std::size_t records;
        std::size_t nameLength;
    };
    const SaveCase saves[] = {{3, 1000}, {1, 1}, {1500, 800}, {2, 5}, {1500, 800}, {1, 0}};
    std::vector<std::string> expected;
    int save = 0;
    for (const SaveCase& c : saves) {
        SCOPED_TRACE(++save);
        for (std::size_t i = 0; i < c.records; ++i) {
            const std::string name(c.nameLength, static_cast<char>('a' + (i + save) % 26));
            endScopeLasting(name, 1000);
            expected.push_back(name + " : 0.001");
        }
        QMPROFILE_SAVE();
        ASSERT_EQ(reportLines(), expected);
    }
}

TEST_F(ProfileReport, InitDuringAnOpenScopeShiftsItsDuration) {
    {
        QMProfileScope scope("rebased");
        SystemTime::Init(kBase + 5 * controls.frequency);
        controls.counter = kBase + controls.frequency;
    }
    QMPROFILE_SAVE();
    EXPECT_EQ(reportLines(), std::vector<std::string>{"rebased : -4000"});
}

TEST_F(ProfileReport, TheFirstScopeInitialisesTheTimeBase) {
    fake_clock::startAsFreshLoad();
    controls.counter = 987654321;
    QMProfileScope scope("first");
    EXPECT_EQ(scope.startTime, 0.0);
    EXPECT_EQ(SystemTime::GetBaseTicks(), 987654321ULL);
}

#if !defined(_WIN32)
struct CutCase {
    const char* before;  // what the report holds before the save
    std::size_t room;    // bytes the file may grow to: the save is cut at this length
};

// Each save writes "\n" when the report ends inside a line, then lines of 13, 16, 59 and 12 bytes.
TEST_F(ProfileReport, AWriteCutShortLeavesTheReportAsItWas) {
    const std::string longName(50, 'x');
    const std::string lines =
        "s626 : 6e-05\nsecond : 0.0025\n" + longName + " : 1e-05\nlast : 2500\n";
    const CutCase cases[] = {
        {"earlier : 1\n", 12},
        {"earlier : 1\n", 13},
        {"earlier : 1\n", 18},
        {"earlier : 1\n", 24},
        {"earlier : 1\n", 25},
        {"earlier : 1\n", 26},
        {"earlier : 1\n", 40},
        {"earlier : 1\n", 41},
        {"earlier : 1\n", 80},
        {"earlier : 1\n", 111},
        {"earlier : 1", 11},
        {"earlier : 1", 12},
        {"earlier : 1", 30},
        {"", 0},
        {"", 5},
        {"", 99},
    };
    for (const CutCase& c : cases) {
        const std::string before = c.before;
        SCOPED_TRACE("before '" + before + "', room " + std::to_string(c.room));
        std::ofstream(kReportPath, std::ios::binary | std::ios::trunc) << before;
        endScopeLasting("s626", 60);
        endScopeLasting("second", 2500);
        endScopeLasting(longName, 10);
        endScopeLasting("last", 2500000000);
        {
            FileSizeLimit limit(c.room);
            QMPROFILE_SAVE();
        }
        EXPECT_EQ(takeErrors(), "Failed to write file: qmprofile.txt\n");
        EXPECT_EQ(reportText(), before) << "the cut save left bytes behind";

        QMPROFILE_SAVE();
        EXPECT_EQ(takeErrors(), "");
        const bool endsInsideALine = !before.empty() && before.back() != '\n';
        EXPECT_EQ(reportText(), before + (endsInsideALine ? "\n" : "") + lines)
            << "each record once, after the retry";
        QMPROFILE_CLEAR();
    }
}
#endif

TEST_F(ProfileReport, ASaveEndsALineLeftCutShort) {
    // What a save cut short by a full disk leaves behind: a line without its line end.
    std::ofstream(kReportPath, std::ios::binary) << "earlier : 1\nrec1072 : 6e-";
    endScopeLasting("rec1072", 60);
    endScopeLasting("rec1073", 0);
    QMPROFILE_SAVE();
    EXPECT_EQ(takeErrors(), "");
    EXPECT_EQ(reportLines(), (std::vector<std::string>{"earlier : 1", "rec1072 : 6e-",
                                                       "rec1072 : 6e-05", "rec1073 : 0"}));
}

TEST_F(ProfileReport, AWholeLastLineGetsNoEmptyLineAfterIt) {
    // Ended by an earlier run, then by a save of ours.
    std::ofstream(kReportPath, std::ios::binary) << "earlier : 1\n";
    endScopeLasting("first", 0);
    QMPROFILE_SAVE();
    endScopeLasting("next", 0);
    QMPROFILE_SAVE();
    EXPECT_EQ(takeErrors(), "");
    EXPECT_EQ(reportLines(), (std::vector<std::string>{"earlier : 1", "first : 0", "next : 0"}));
}

}  // namespace
