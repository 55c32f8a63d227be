// qmtool's reading of profile reports: names before the last " : ", statistics per name, and
// lines it skips rather than fails on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "profile_summary.h"
#include "usage_error.h"

namespace {

using qmtool::ProfileSummary;
using qmtool::ScopeSummary;

void expectScope(const ScopeSummary& scope, const ScopeSummary& expected) {
    SCOPED_TRACE(expected.name);
    EXPECT_EQ(scope.name, expected.name);
    EXPECT_EQ(scope.count, expected.count);
    EXPECT_DOUBLE_EQ(scope.total, expected.total);
    EXPECT_DOUBLE_EQ(scope.mean, expected.mean);
    EXPECT_DOUBLE_EQ(scope.min, expected.min);
    EXPECT_DOUBLE_EQ(scope.p50, expected.p50);
    EXPECT_DOUBLE_EQ(scope.p95, expected.p95);
    EXPECT_DOUBLE_EQ(scope.max, expected.max);
}

ProfileSummary sampleSummary() {
    return qmtool::summariseReport(qmtool::readReportFile(QUELLMOOR_SAMPLE_REPORT));
}

TEST(ReportSummary, CountsTheRecordsAndTheSkippedLines) {
    const ProfileSummary summary = sampleSummary();
    EXPECT_EQ(summary.records, 9u);
    EXPECT_EQ(summary.skippedLines, 3u);
}

TEST(ReportSummary, SummarisesEachNameSortedByTotal) {
    const ProfileSummary summary = sampleSummary();
    ASSERT_EQ(summary.scopes.size(), 3u);
    expectScope(summary.scopes[0], {"Update", 5, 20.00001, 4.000002, 1e-05, 4, 8, 8});
    expectScope(summary.scopes[1], {"Physics", 2, 9, 4.5, -1, -1, 10, 10});
    expectScope(summary.scopes[2], {"Render : shadows", 2, 2, 1, 0.5, 0.5, 1.5, 1.5});
}

struct PercentileCase {
    int count;  // the durations are 1, 2, ..., count
    double p50;
    double p95;
};

TEST(ReportSummary, PercentilesAreNearestRank) {
    const PercentileCase cases[] = {{1, 1, 1}, {2, 1, 2}, {3, 2, 3}, {20, 10, 19}, {100, 50, 95}};
    for (const PercentileCase& c : cases) {
        SCOPED_TRACE(c.count);
        std::string text;
        for (int i = c.count; i >= 1; --i) text += "s : " + std::to_string(i) + "\n";
        const ProfileSummary summary = qmtool::summariseReport(text);
        ASSERT_EQ(summary.scopes.size(), 1u);
        EXPECT_EQ(summary.scopes[0].p50, c.p50);
        EXPECT_EQ(summary.scopes[0].p95, c.p95);
        EXPECT_EQ(summary.scopes[0].min, 1.0);
        EXPECT_EQ(summary.scopes[0].max, c.count);
    }
}

struct LineCase {
    const char* text;
    std::size_t records;
    std::size_t skipped;
};

TEST(ReportSummary, ReadsOnlyLinesOfANameAndAFiniteNumber) {
    const LineCase cases[] = {
        {"", 0, 0},
        {"a : 1", 1, 0},               // no line end after the last line
        {"a : 1\r\nb : 2\r\n", 2, 0},  // written in text mode on Windows
        {" : 3\n", 1, 0},              // an empty name
        {"\n\n", 0, 2},
        {"a:1\n", 0, 1},
        {"a : 1 \n", 0, 1},
        {"a : +1\n", 0, 1},
        {"a : 1,5\n", 0, 1},
        {"a : inf\nb : nan\n", 0, 2},
        {"a : 1.23457e+06\nb : -4\nc : 1e-05\n", 3, 0},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
        const ProfileSummary summary = qmtool::summariseReport(c.text);
        EXPECT_EQ(summary.records, c.records);
        EXPECT_EQ(summary.skippedLines, c.skipped);
    }
}

TEST(ReportSummary, EqualTotalsAreSortedByName) {
    const ProfileSummary summary = qmtool::summariseReport("b : 1\nc : 2\na : 1\n");
    ASSERT_EQ(summary.scopes.size(), 3u);
    EXPECT_EQ(summary.scopes[0].name, "c");
    EXPECT_EQ(summary.scopes[1].name, "a");
    EXPECT_EQ(summary.scopes[2].name, "b");
}

TEST(ReportSummary, AnUnreadableReportIsNamedInTheError) {
    const std::string sample = QUELLMOOR_SAMPLE_REPORT;
    const std::string paths[] = {sample + ".missing",
                                 std::filesystem::path(sample).parent_path().string()};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        try {
            qmtool::readReportFile(path);
            ADD_FAILURE() << "no error";
        } catch (const qmtool::UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
    }
}

}  // namespace
