// Each profile test runs in a fresh temporary working directory, where the report file is
// qmprofile.txt, with an empty record store and std::cerr captured.
#pragma once

#include <QuellmoorCommon/profile/Profile.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

class ProfileFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qmprofile-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        scratch_ = pattern;
        home_ = std::filesystem::current_path();
        std::filesystem::current_path(scratch_);
        QMPROFILE_CLEAR();
        savedCerr_ = std::cerr.rdbuf(errors_.rdbuf());
    }

    void TearDown() override {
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

    static bool reportExists() { return std::filesystem::exists("qmprofile.txt"); }

    static std::string reportText() {
        std::ifstream report("qmprofile.txt", std::ios::binary);
        return {std::istreambuf_iterator<char>(report), std::istreambuf_iterator<char>()};
    }

    static std::vector<std::string> reportLines() {
        std::vector<std::string> lines;
        std::istringstream text(reportText());
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }

    // The name of a report line: everything before its last " : ".
    static std::string nameOf(const std::string& line) {
        const std::size_t separator = line.rfind(" : ");
        return separator == std::string::npos ? "<no separator in '" + line + "'>"
                                              : line.substr(0, separator);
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
    std::filesystem::path scratch_;
    std::filesystem::path home_;
    std::ostringstream errors_;
    std::streambuf* savedCerr_ = nullptr;
};
