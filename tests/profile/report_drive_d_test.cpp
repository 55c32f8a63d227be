// The shipped library on Windows writes its report to d:\qmprofile.txt. CTest runs these tests
// twice, once with drive d: mapped to an empty folder and once without it; each case needs one
// of the two and says so when it meets the other.
#include <QuellmoorCommon/profile/Profile.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kReport = "d:\\qmprofile.txt";
const std::string kOpenFailure = "Failed to open file for writing: d:\\qmprofile.txt\n";

bool driveDIsMapped() {
    std::error_code error;
    return std::filesystem::is_directory("d:\\", error);
}

class ReportDriveD : public ::testing::Test {
  protected:
    void SetUp() override {
        std::error_code ignored;
        std::filesystem::remove(kReport, ignored);
        QMPROFILE_CLEAR();
        savedCerr_ = std::cerr.rdbuf(errors_.rdbuf());
    }

    void TearDown() override {
        QMPROFILE_CLEAR();
        std::cerr.rdbuf(savedCerr_);
    }

    std::string takeErrors() {
        std::string text = errors_.str();
        errors_.str("");
        return text;
    }

    static std::string reportBytes() {
        std::ifstream report(kReport, std::ios::binary);
        return {std::istreambuf_iterator<char>(report), std::istreambuf_iterator<char>()};
    }

    // The report split after each CR LF; a line without one is kept as it is.
    static std::vector<std::string> crLfLines(const std::string& bytes) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            lines.push_back(bytes.substr(start, end - start));
        }
        if (start < bytes.size()) lines.push_back(bytes.substr(start));
        return lines;
    }

    static void endScopes(const std::string& name, int count) {
        for (int i = 0; i < count; ++i) QMProfileScope scope(name);
    }

  private:
    std::ostringstream errors_;
    std::streambuf* savedCerr_ = nullptr;
};

TEST_F(ReportDriveD, SaveAppendsCrLfLinesAfterWhatTheReportHolds) {
    if (!driveDIsMapped()) GTEST_SKIP() << "needs drive d:, which is not mapped in this run";
    std::ofstream(kReport, std::ios::binary) << "earlier run : 1\r\n";
    endScopes("first", 1);
    endScopes("second", 1);
    QMPROFILE_SAVE();
    EXPECT_EQ(takeErrors(), "");

    const std::string bytes = reportBytes();
    const std::vector<std::string> lines = crLfLines(bytes);
    ASSERT_EQ(lines.size(), 3u) << bytes;
    EXPECT_EQ(lines[0], "earlier run : 1");
    EXPECT_EQ(lines[1].rfind("first : ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("second : ", 0), 0u) << lines[2];
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find('\n'), std::string::npos) << "a bare LF in '" << line << "'";
    }
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");

    QMPROFILE_SAVE();
    EXPECT_EQ(reportBytes(), bytes) << "the first save emptied the store";
}

TEST_F(ReportDriveD, TheTwoThousandthScopeEndSavesToDriveD) {
    if (!driveDIsMapped()) GTEST_SKIP() << "needs drive d:, which is not mapped in this run";
    endScopes("early", 1999);
    EXPECT_FALSE(std::filesystem::exists(kReport));
    endScopes("last", 1);
    EXPECT_EQ(takeErrors(), "");

    const std::vector<std::string> lines = crLfLines(reportBytes());
    ASSERT_EQ(lines.size(), 2000u);
    EXPECT_EQ(lines.front().rfind("early : ", 0), 0u) << lines.front();
    EXPECT_EQ(lines.back().rfind("last : ", 0), 0u) << lines.back();
}

TEST_F(ReportDriveD, WithoutDriveDASaveSaysSo) {
    if (driveDIsMapped())
        GTEST_SKIP() << "needs drive d: to be missing, and it is mapped in this run";
    endScopes("kept", 1);
    QMPROFILE_SAVE();
    EXPECT_EQ(takeErrors(), kOpenFailure);
}

TEST_F(ReportDriveD, WithoutDriveDTheRecordsAreKept) {
    if (driveDIsMapped())
        GTEST_SKIP() << "needs drive d: to be missing, and it is mapped in this run";
    endScopes("kept", 1);
    QMPROFILE_SAVE();
    EXPECT_EQ(takeErrors(), kOpenFailure);

    // With the record above kept, the 1999th scope end below brings the store to 2000 and saves;
    // every later end retries. Had the failed save dropped it, the first try would come one later.
    endScopes("more", 1998);
    EXPECT_EQ(takeErrors(), "");
    endScopes("more", 1);
    EXPECT_EQ(takeErrors(), kOpenFailure);
    endScopes("more", 1);
    EXPECT_EQ(takeErrors(), kOpenFailure);
}

}  // namespace
