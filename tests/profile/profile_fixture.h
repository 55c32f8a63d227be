// Each profile test runs in a fresh temporary working directory, where the report file is
// qmprofile.txt, with an empty record store and std::cerr captured. The shipped library on
// Windows writes d:\qmprofile.txt instead (tests built with QUELLMOOR_REPORT_ON_DRIVE_D).
#pragma once

#include <QuellmoorCommon/profile/Profile.h>
#include <QuellmoorCommon/profile/detail/report_line.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#if defined(QUELLMOOR_REPORT_ON_DRIVE_D)
inline const std::string kReportPath = "d:\\qmprofile.txt";
#else
inline const std::string kReportPath = "qmprofile.txt";
#endif

class ProfileFixture : public ::testing::Test {
  protected:
    void SetUp() override {
#if defined(QUELLMOOR_REPORT_ON_DRIVE_D)
        if (!std::filesystem::is_directory("d:\\")) GTEST_SKIP() << "needs drive d:, not mapped";
        std::filesystem::remove(kReportPath);
#endif
        std::error_code error;
        scratch_ = freshDirectory(error);
        ASSERT_FALSE(scratch_.empty())
            << "no fresh directory under the temporary directory: " << error.message();
        home_ = std::filesystem::current_path();
        std::filesystem::current_path(scratch_);
        QMPROFILE_CLEAR();
        savedCerr_ = std::cerr.rdbuf(errors_.rdbuf());
    }

    void TearDown() override {
        if (scratch_.empty()) return;
        QMPROFILE_CLEAR();
        std::cerr.rdbuf(savedCerr_);
        std::filesystem::current_path(home_);
        std::filesystem::remove_all(scratch_);
    }

    // What the library wrote to std::cerr since the last call.
    std::string takeErrors() {
        std::string text = errors_.str();
        errors_.str("");
        return text;
    }

    static bool reportExists() { return std::filesystem::exists(kReportPath); }

    static std::string reportText() {
        std::ifstream report(kReportPath, std::ios::binary);
        return {std::istreambuf_iterator<char>(report), std::istreambuf_iterator<char>()};
    }

    // Lines without their line end; on Windows the report's lines end in CR LF.
    static std::vector<std::string> reportLines() {
        std::vector<std::string> lines;
        std::istringstream text(reportText());
        for (std::string line; std::getline(text, line);) {
            if (kCrLfLines && !line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    // A report line read as qmtool reads it: its name and milliseconds, or false for a line
    // that is not whole.
    static bool readLine(const std::string& line, std::string& name, double& milliseconds) {
        std::string_view nameInLine;
        if (!quellmoor::parseReportLine(line, nameInLine, milliseconds)) return false;
        name = nameInLine;
        return true;
    }

    static std::string nameOf(const std::string& line) {
        std::string name;
        double milliseconds = 0.0;
        return readLine(line, name, milliseconds) ? name : "<not a report line: '" + line + "'>";
    }

    static double millisecondsOf(const std::string& line) {
        std::string name;
        double milliseconds = 0.0;
        EXPECT_TRUE(readLine(line, name, milliseconds)) << "not a report line: '" << line << "'";
        return milliseconds;
    }

    static std::vector<std::string> reportNames() {
        std::vector<std::string> names;
        for (const std::string& line : reportLines()) names.push_back(nameOf(line));
        return names;
    }

    static void endScopes(const std::string& name, int count) {
        for (int i = 0; i < count; ++i) QMProfileScope scope(name);
    }

  private:
#if defined(_WIN32)
    static constexpr bool kCrLfLines = true;
#else
    static constexpr bool kCrLfLines = false;
#endif

    // create_directory reports a name already taken, so no two tests share one.
    static std::filesystem::path freshDirectory(std::error_code& error) {
        std::random_device seed;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::filesystem::path candidate =
                std::filesystem::temp_directory_path() / ("qmprofile-" + std::to_string(seed()));
            if (std::filesystem::create_directory(candidate, error)) return candidate;
        }
        return {};
    }

    std::filesystem::path scratch_;
    std::filesystem::path home_;
    std::ostringstream errors_;
    std::streambuf* savedCerr_ = nullptr;
};
