// Sends file descriptor 2 to a file of its own until finish() hands back what was written. The
// file is named after the process and a count, not made by std::tmpfile: MinGW's C runtime
// makes those in the drive's root from a count that starts alike in every process, so tests
// running side by side under Wine could be handed no file at all.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace testsupport {

class StderrCapture {
  public:
    StderrCapture() : path_(nextPath()), file_(std::fopen(path_.c_str(), "w+b")) {
        std::fflush(stderr);
        if (file_ == nullptr) {
            ADD_FAILURE() << "cannot make " << path_;
            return;
        }
        saved_ = dup(2);
        dup2(fileno(file_), 2);
    }
    ~StderrCapture() {
        if (file_ != nullptr) finish();
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string finish() {
        if (file_ == nullptr) return {};
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        std::string text;
        std::rewind(file_);
        for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) {
            text += static_cast<char>(c);
        }
        std::fclose(file_);
        file_ = nullptr;
        std::remove(path_.c_str());
        return text;
    }

  private:
    static std::string nextPath() {
        static int made = 0;
        return "stderr-capture-" + std::to_string(getpid()) + "-" + std::to_string(++made) + ".txt";
    }

    std::string path_;
    std::FILE* file_;
    int saved_ = -1;
};

}  // namespace testsupport
