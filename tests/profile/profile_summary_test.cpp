// qmtool's reading of profile reports: names before the last " : ", statistics per name, lines
// it skips rather than fails on, reports read in blocks and merged by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "profile_summary.h"
#include "usage_error.h"

namespace {

using qmtool::ProfileSummary;
using qmtool::ScopeSummary;

// Percent and standard deviation are allowed an absolute difference of 1e-9, while the other
// doubles must agree to within four units in the last place. The checks don't stop at a mismatch,
// so one run reports each field that differs, under the expected name.
void expectScope(const ScopeSummary& scope, const ScopeSummary& expected) {
    SCOPED_TRACE(expected.name);
    EXPECT_EQ(scope.name, expected.name);
    EXPECT_EQ(scope.count, expected.count);
    EXPECT_NEAR(scope.percent, expected.percent, 1e-9);
    EXPECT_DOUBLE_EQ(scope.total, expected.total);
    EXPECT_DOUBLE_EQ(scope.mean, expected.mean);
    EXPECT_NEAR(scope.stddev, expected.stddev, 1e-9);
    EXPECT_DOUBLE_EQ(scope.min, expected.min);
    EXPECT_DOUBLE_EQ(scope.p50, expected.p50);
    EXPECT_DOUBLE_EQ(scope.p95, expected.p95);
    EXPECT_DOUBLE_EQ(scope.p99, expected.p99);
    EXPECT_DOUBLE_EQ(scope.max, expected.max);
}

// Goes through the file reader, whereas most tests below hand their text over in memory.
ProfileSummary sampleSummary() { return qmtool::summariseReports({QUELLMOOR_SAMPLE_REPORT}); }

// The durations as report lines of one name.
std::string reportOf(const std::vector<double>& durations, const std::string& name = "s") {
    std::string text;
    char number[64];
    for (double duration : durations) {
        // Seventeen significant digits bring a double back unchanged when parsed, so tests can
        // compare durations with EXPECT_EQ. The longest such number takes 24 characters, well
        // within the buffer.
        std::snprintf(number, sizeof number, "%.17g", duration);
        text += name + " : " + number + "\n";
    }
    return text;
}

// A fresh folder for report files, removed after the test.
class ProfileSummaryFiles : public testing::Test {
  protected:
    void SetUp() override {
        // The random number keeps test processes that run at the same time out of each other's
        // folders.
        folder_ = std::filesystem::temp_directory_path() /
                  ("qmtool-summary-test-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (folder_ / name).string();
        // Binary mode keeps "\n" and "\r\n" as given on every platform. The temporary stream
        // closes at the end of this statement, so the file is complete before its path is
        // returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

  private:
    std::filesystem::path folder_;
};

TEST(ProfileSummary, CountsTheRecordsAndTheSkippedLines) {
    const ProfileSummary summary = sampleSummary();
    EXPECT_EQ(summary.records, 9u);
    EXPECT_EQ(summary.skippedLines, 3u);
    EXPECT_EQ(summary.longLines, 0u);
}

TEST(ProfileSummary, SummarisesEachNameSortedByTotal) {
    const ProfileSummary summary = sampleSummary();
    ASSERT_EQ(summary.scopes.size(), 3u);
    // Update: 2, 4, 6, 8, 1e-05; Physics: 10, -1; Render : shadows: 1.5, 0.5.
    const double all = 20.00001 + 9 + 2;
    // The mean is 20.00001 / 5. Sorted, the durations are 1e-05, 2, 4, 6, 8: the median has rank
    // 3, which is 4, and p95 and p99 both have rank 5, which is 8.
    expectScope(summary.scopes[0], {"Update", 5, 100 * 20.00001 / all, 20.00001, 4.000002,
                                    2.8284242963204798, 1e-05, 4, 8, 8, 8});
    // The mean is 4.5 and both durations lie 5.5 from it, so the standard deviation divides by the
    // count, not by one less. With two durations the median is the lower one, -1, not a midpoint.
    expectScope(summary.scopes[1], {"Physics", 2, 100 * 9 / all, 9, 4.5, 5.5, -1, -1, 10, 10, 10});
    expectScope(summary.scopes[2],
                {"Render : shadows", 2, 100 * 2 / all, 2, 1, 0.5, 0.5, 0.5, 1.5, 1.5, 1.5});
}

struct PercentileCase {
    int count;  // the durations are 1, 2, ..., count
    double p50;
    double p95;
    double p99;
};

TEST(ProfileSummary, PercentilesAreNearestRank) {
    // The rank is percent * count / 100 rounded up, and since the durations are 1 to count, the
    // rank is also the value. For 101, p95 is 95.95 rounded up to 96; for 20 it is exactly 19 and
    // must not be rounded up further.
    const PercentileCase cases[] = {{1, 1, 1, 1},
                                    {2, 1, 2, 2},
                                    {3, 2, 3, 3},
                                    {20, 10, 19, 20},
                                    {100, 50, 95, 99},
                                    {101, 51, 96, 100},
                                    {2048, 1024, 1946, 2028}};
    for (const PercentileCase& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<double> durations;
        // Added in falling order, so a percentile taken in order of arrival would be wrong.
        for (int i = c.count; i >= 1; --i) durations.push_back(i);
        const ProfileSummary summary = qmtool::summariseReport(reportOf(durations));
        ASSERT_EQ(summary.scopes.size(), 1u);
        EXPECT_EQ(summary.scopes[0].p50, c.p50);
        EXPECT_EQ(summary.scopes[0].p95, c.p95);
        EXPECT_EQ(summary.scopes[0].p99, c.p99);
        EXPECT_EQ(summary.scopes[0].min, 1.0);
        EXPECT_EQ(summary.scopes[0].max, c.count);
    }
}

struct DistributionCase {
    const char* what;
    std::vector<double> durations;
};

std::vector<DistributionCase> distributionCases() {
    // The fixed seed repeats the same draws on each run with a given standard library. The cases
    // draw from this one generator in turn, so a case added or resized changes the durations of
    // those after it.
    std::mt19937_64 random(19);
    std::vector<DistributionCase> cases;
    const auto make = [&](const char* what, int count, auto draw) {
        DistributionCase c{what, {}};
        for (int i = 0; i < count; ++i) c.durations.push_back(draw());
        cases.push_back(c);
    };
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    make("uniform", 20000, [&] { return 5.0 + 10.0 * uniform(random); });
    make("over twelve decades", 20000,
         [&] { return std::pow(10.0, -6.0 + 12.0 * uniform(random)); });
    // Whole numbers from -4 to 4, so the estimates have to cope with both signs, zero and many
    // duplicates.
    make("negative and positive", 20000, [&] { return std::round(uniform(random) * 8.0) - 4.0; });
    // About 4800 of the 5000 are zero, so p50 (rank 2500) and p95 (rank 4750) fall on 0 and p99
    // (rank 4950) on 3. The error allowed at 0 is itself 0, so zeros must come back exactly.
    make("mostly zero", 5000, [&] { return uniform(random) < 0.96 ? 0.0 : 3.0; });
    // About 9850 of the 10000 are 1, so p95 (rank 9500) is 1 while p99 (rank 9900) jumps to 1e6.
    make("one long tail", 10000, [&] { return uniform(random) < 0.985 ? 1.0 : 1e6; });
    make("all equal", 3000, [] { return 0.25; });
    return cases;
}

// Past the durations kept exactly, each percentile is within the histogram's relative error of
// the exact nearest-rank value.
TEST(ProfileSummary, PercentilesOfManyDurationsAreWithinTheRelativeError) {
    for (const DistributionCase& c : distributionCases()) {
        SCOPED_TRACE(c.what);
        // With fewer durations the percentiles would be exact and the histogram would go untested,
        // so a raised limit must fail here.
        ASSERT_GT(c.durations.size(), qmtool::kExactDurationsKept);
        std::vector<double> sorted = c.durations;
        std::sort(sorted.begin(), sorted.end());
        const ProfileSummary summary = qmtool::summariseReport(reportOf(c.durations));
        ASSERT_EQ(summary.scopes.size(), 1u);
        const ScopeSummary& scope = summary.scopes[0];
        const std::pair<double, std::size_t> percentiles[] = {
            {scope.p50, 50}, {scope.p95, 95}, {scope.p99, 99}};
        for (const auto& [estimate, percent] : percentiles) {
            // Adding 99 before the integer division rounds the rank up, and the 1 taken off makes
            // it an index: for p95 of 5000, (475000 + 99) / 100 is 4750, index 4749.
            const double exact = sorted[(percent * sorted.size() + 99) / 100 - 1];
            EXPECT_LE(std::fabs(estimate - exact), qmtool::kRelativeError * std::fabs(exact))
                << "p" << percent << ": " << estimate << " for " << exact;
        }
        // The extremes get no tolerance: they must be exact even when the percentiles are
        // estimates.
        EXPECT_EQ(scope.min, sorted.front());
        EXPECT_EQ(scope.max, sorted.back());
    }
}

struct SumCase {
    const char* what;
    std::vector<double> durations;
    double total;
    double mean;
    double stddev;
};

// The sums are kept wider than a double: only a total beyond a double is infinite.
TEST(ProfileSummary, SumsThatWouldOverflowStayFiniteWhereTheValuesAre) {
    const double inf = HUGE_VAL;
    // Two of 1e308 add up to more than a double holds, yet their mean fits. In the second case the
    // running sum passes 2e308 and comes back to 1e308; the deviations are 2/3, 2/3 and -4/3 of
    // 1e308, whose mean square is 8/9, hence sqrt(8) / 3. The squares of both extremes would
    // overflow a double, and those of the denormals would vanish to zero. In the last case the
    // squared deviations add up to 32, and 32 / 8 gives 2.
    const SumCase cases[] = {
        {"two of 1e308", {1e308, 1e308}, inf, 1e308, 0},
        {"back within range", {1e308, 1e308, -1e308}, 1e308, 1e308 / 3, std::sqrt(8.0) / 3 * 1e308},
        {"both extremes", {DBL_MAX, -DBL_MAX}, 0, 0, DBL_MAX},
        {"denormals", {4e-320, 2e-320}, 6e-320, 3e-320, 1e-320},
        {"the population's", {2, 4, 4, 4, 5, 5, 7, 9}, 40, 5, 2},
    };
    for (const SumCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ProfileSummary summary = qmtool::summariseReport(reportOf(c.durations));
        ASSERT_EQ(summary.scopes.size(), 1u);
        const ScopeSummary& scope = summary.scopes[0];
        EXPECT_EQ(scope.total, c.total);
        EXPECT_DOUBLE_EQ(scope.mean, c.mean);
        EXPECT_TRUE(std::isfinite(scope.stddev));
        // The tolerance is relative, so it is zero for an expected 0 and underflows to zero for
        // the denormals: those two must match exactly.
        EXPECT_NEAR(scope.stddev, c.stddev, std::fabs(c.stddev) * 1e-12);
        EXPECT_TRUE(std::isfinite(scope.percent));
    }
}

TEST(ProfileSummary, PercentsShareTheTotalOfEveryName) {
    const ProfileSummary summary = qmtool::summariseReport(
        reportOf({1e308, 1e308}, "huge") + reportOf({1, 3}, "small") + reportOf({-4}, "negative"));
    ASSERT_EQ(summary.scopes.size(), 3u);
    EXPECT_EQ(summary.scopes[0].name, "huge");
    // The total of "huge" is infinite as a double, and infinity over infinity is not a number, so
    // the share has to come from the wider sums.
    EXPECT_DOUBLE_EQ(summary.scopes[0].percent, 100.0);
    // The share of 4 in 2e308 is about 2e-306 percent, tiny but still above zero.
    EXPECT_GT(summary.scopes[1].percent, 0.0);
    EXPECT_LT(summary.scopes[2].percent, 0.0);
    // When the totals add up to zero, the percent is 0 rather than the result of dividing by zero.
    EXPECT_EQ(qmtool::summariseReport("zero : 0\n").scopes[0].percent, 0.0);
}

struct LineCase {
    std::string text;
    std::size_t records;
    std::size_t skipped;
    // A line that is too long counts here and in skipped as well.
    std::size_t tooLong = 0;
};

// The length leaves out the line end. It must be at least 4, the size of " : 1", or the unsigned
// subtraction wraps round.
std::string lineOfLength(std::size_t length, const std::string& end) {
    return std::string(length - 4, 'n') + " : 1" + end;
}

TEST(ProfileSummary, ReadsOnlyLinesOfANameAndAFiniteNumber) {
    const std::size_t longest = qmtool::kLongestLine;
    // The limit is inclusive and doesn't count LF or CR LF. One character more and the line is
    // skipped, but reading picks up again after its end, so the "a : 1" that follows is still a
    // record. An empty text has no lines, whereas each bare line end makes one skipped line.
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
        {lineOfLength(longest, "\n"), 1, 0},
        {lineOfLength(longest, "\r\n"), 1, 0},
        {lineOfLength(longest, ""), 1, 0},
        {lineOfLength(longest + 1, "\n") + "a : 1\n", 1, 1, 1},
        {lineOfLength(longest + 1, ""), 0, 1, 1},
        {std::string(10 * longest, '\0'), 0, 1, 1},  // what /dev/zero gives
    };
    for (const LineCase& c : cases) {
        // Only the first 40 characters are shown, as some of the texts are as long as the longest
        // line or longer.
        SCOPED_TRACE(testing::Message()
                     << '"' << c.text.substr(0, 40) << "\", " << c.text.size() << " bytes");
        const ProfileSummary summary = qmtool::summariseReport(c.text);
        EXPECT_EQ(summary.records, c.records);
        EXPECT_EQ(summary.skippedLines, c.skipped);
        EXPECT_EQ(summary.longLines, c.tooLong);
    }
}

TEST(ProfileSummary, EqualTotalsAreSortedByName) {
    // The name c leads with the larger total; a and b tie at 1 and swap their order of arrival.
    const ProfileSummary summary = qmtool::summariseReport("b : 1\nc : 2\na : 1\n");
    ASSERT_EQ(summary.scopes.size(), 3u);
    EXPECT_EQ(summary.scopes[0].name, "c");
    EXPECT_EQ(summary.scopes[1].name, "a");
    EXPECT_EQ(summary.scopes[2].name, "b");
}

struct SortCase {
    const char* word;
    const char* order;  // the first letters of the names
};

TEST(ProfileSummary, SortsByEveryColumn) {
    // a: 1 record of 9; b: 4 of 1, 1, 1, 10; c: 2 of 4, 5; d: 3 of -2, 0, 2 (names 17 bytes
    // long, so ties go past the prefix).
    const std::string text =
        reportOf({9}, "a________________") + reportOf({1, 1, 1, 10}, "b________________") +
        reportOf({4, 5}, "c________________") + reportOf({-2, 0, 2}, "d________________");
    // Names sort upwards and the numbers downwards, with ties settled by name: a and c both total
    // 9, so "total" gives b (13), a, c, d (0).
    const SortCase cases[] = {
        {"name", "abcd"}, {"count", "bdca"},  {"percent", "bacd"}, {"total", "bacd"},
        {"mean", "acbd"}, {"stddev", "bdca"}, {"min", "acbd"},     {"p50", "acbd"},
        {"p95", "bacd"},  {"p99", "bacd"},    {"max", "bacd"},
    };
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.word);
        ProfileSummary summary = qmtool::summariseReport(text);
        qmtool::sortScopes(summary.scopes, qmtool::sortKeyNamed(c.word));
        std::string order;
        for (const ScopeSummary& scope : summary.scopes) order += scope.name[0];
        EXPECT_EQ(order, c.order);
    }
    try {
        qmtool::sortKeyNamed("speed");
        // Reached only when the unknown word was accepted without an exception.
        ADD_FAILURE() << "no error";
    } catch (const qmtool::UsageError& error) {
        EXPECT_STREQ(error.what(),
                     "--sort takes name, count, percent, total, mean, stddev, min, p50, p95, p99 "
                     "or max, got 'speed'");
    }
}

TEST(ProfileSummary, TopKeepsTheFirstAndCountsTheRest) {
    ProfileSummary summary = qmtool::summariseReport("a : 1\nb : 2\nc : 3\n");
    // Zero means no limit, so nothing is dropped.
    qmtool::keepFirstScopes(summary, 0);
    EXPECT_EQ(summary.scopes.size(), 3u);
    // The scopes are already sorted by total, so c and b stay and a is the one left out.
    qmtool::keepFirstScopes(summary, 2);
    ASSERT_EQ(summary.scopes.size(), 2u);
    EXPECT_EQ(summary.scopes[1].name, "b");
    EXPECT_EQ(summary.scopesLeftOut, 1u);
}

// Enough names for the name index to grow many times over, met again in a shuffled order, some
// of them alike but for one byte or their length: each keeps its own count and total.
TEST(ProfileSummary, ManyNamesEachKeepTheirOwnRecords) {
    constexpr int kNames = 60000;
    std::vector<int> visits;
    // A name occurs one, two or three times by its remainder by 3, which makes 120000 records for
    // 60000 names.
    for (int name = 0; name < kNames; ++name) visits.insert(visits.end(), 1 + name % 3, name);
    std::shuffle(visits.begin(), visits.end(), std::mt19937(7));
    // Up to three plus signs go before the number, as in "scope 4", "scope +5" and "scope +++7".
    // The digits alone already tell the names apart.
    const auto nameOf = [](int name) {
        return "scope " + std::string(static_cast<std::size_t>(name % 4), '+') +
               std::to_string(name);
    };
    std::string text;
    for (int name : visits) text += nameOf(name) + " : " + std::to_string(name % 10) + "\n";
    const ProfileSummary summary = qmtool::summariseReport(text);
    ASSERT_EQ(summary.scopes.size(), static_cast<std::size_t>(kNames));
    EXPECT_EQ(summary.records, visits.size());
    std::vector<int> seen(kNames, 0);
    for (const ScopeSummary& scope : summary.scopes) {
        // The last plus sign or space stands just before the digits, so the number can be read
        // back from the name.
        const int name = std::stoi(scope.name.substr(scope.name.find_last_of("+ ") + 1));
        ASSERT_EQ(scope.name, nameOf(name));
        ++seen[static_cast<std::size_t>(name)];
        EXPECT_EQ(scope.count, static_cast<std::size_t>(1 + name % 3)) << scope.name;
        EXPECT_EQ(scope.total, (1 + name % 3) * (name % 10)) << scope.name;
    }
    // With as many scopes as names, each number seen exactly once also means that no name is
    // missing.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), kNames) << "a name shown twice";
}

// A file goes in blocks of a megabyte: lines cut by a block's end, a CR LF cut in two and a
// line too long across several blocks read as they do from memory.
TEST_F(ProfileSummaryFiles, ReadingInBlocksGivesWhatReadingWholeGives) {
    const std::size_t block = 1 << 20;
    std::string text;
    for (int i = 0; text.size() < block - 1; ++i) {
        text += "scope " + std::to_string(i % 7) + " : " + std::to_string(i % 13) + ".5\r\n";
    }
    // Leaves block - 9 bytes. The "\n" ends whatever line was cut, "x : 2.5" takes seven bytes,
    // and the CR lands on offset block - 1, with its LF first in the next block.
    text.resize(block - 1 - 8);
    text += "\nx : 2.5\r\n";                          // the CR ends the first block
    text += "y : 1\n" + std::string(3 * block, 'z');  // no line end: one line too long
    text += "\n" + lineOfLength(qmtool::kLongestLine, "\r\n") + "tail : 7";
    const ProfileSummary whole = qmtool::summariseReport(text);
    const ProfileSummary inBlocks = qmtool::summariseReports({write("blocks.txt", text)});
    EXPECT_EQ(inBlocks.records, whole.records);
    EXPECT_EQ(inBlocks.skippedLines, whole.skippedLines);
    EXPECT_EQ(inBlocks.longLines, 1u);
    EXPECT_EQ(whole.longLines, 1u);
    ASSERT_EQ(inBlocks.scopes.size(), whole.scopes.size());
    for (std::size_t i = 0; i < whole.scopes.size(); ++i) {
        expectScope(inBlocks.scopes[i], whole.scopes[i]);
    }
    // The two readings could agree and both be wrong, so the lines at the risky places are also
    // looked up by name: the one split at its CR LF and the one after the long lines with no line
    // end.
    const auto named = [&whole](const char* name) {
        return std::count_if(whole.scopes.begin(), whole.scopes.end(),
                             [name](const ScopeSummary& scope) { return scope.name == name; });
    };
    EXPECT_EQ(named("x"), 1);
    EXPECT_EQ(named("tail"), 1);
}

TEST_F(ProfileSummaryFiles, ReportsAreMergedByName) {
    const std::string first = write("first.txt", "Update : 2\nbroken\nRender : 1\n");
    const std::string second = write("second.txt", "Update : 4\nAudio : 0.5\nbad\nworse\n");
    // Update gets 2 from one report and 4 from the other. The skipped lines add up across reports
    // too, one and two.
    const ProfileSummary summary = qmtool::summariseReports({first, second});
    EXPECT_EQ(summary.records, 4u);
    ASSERT_EQ(summary.scopes.size(), 3u);
    EXPECT_EQ(summary.scopes[0].name, "Update");
    EXPECT_EQ(summary.scopes[0].count, 2u);
    EXPECT_EQ(summary.scopes[0].total, 6.0);
    EXPECT_EQ(summary.skippedLines, 3u);
    // Each report's skipped lines by its own line numbers.
    ASSERT_EQ(summary.reports.size(), 2u);
    EXPECT_EQ(summary.reports[0].file, first);
    ASSERT_EQ(summary.reports[0].firstSkipped.size(), 1u);
    EXPECT_EQ(summary.reports[0].firstSkipped[0].number, 2u);
    ASSERT_EQ(summary.reports[1].firstSkipped.size(), 2u);
    EXPECT_EQ(summary.reports[1].firstSkipped[0].number, 3u);
    EXPECT_EQ(summary.reports[1].firstSkipped[1].number, 4u);
}

TEST(ProfileSummary, AnUnreadableReportIsNamedInTheError) {
    const std::string sample = QUELLMOOR_SAMPLE_REPORT;
    // One path doesn't exist and the other is a folder, which some platforms let a program open
    // and refuse only on reading.
    const std::string paths[] = {sample + ".missing",
                                 std::filesystem::path(sample).parent_path().string()};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        for (int reader = 0; reader < 2; ++reader) {
            try {
                if (reader == 0) qmtool::readReportFile(path);
                // The readable sample comes first, so the error must name the report that failed
                // and not just the first one given.
                if (reader == 1) qmtool::summariseReports({sample, path});
                ADD_FAILURE() << "no error";
            } catch (const qmtool::UsageError& error) {
                EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
            }
        }
    }
}

}  // namespace
