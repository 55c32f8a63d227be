// The report file as one save sees it: opened for appending, written, closed. One implementation
// per platform, chosen by CMake.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quellmoor {

class ReportFile {
  public:
    ReportFile() = default;
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;
    ~ReportFile() { close(); }

    // Opens path for appending, creating it when missing. Only a regular file is opened: a FIFO,
    // a device or a folder of that name fails at once, without waiting for a reader. A symbolic
    // link is followed only when it belongs to the process's user, and a file is never created
    // through one.
    bool open(const char* path);
    // Whether the file holds bytes after its last line end (a line cut short by a write of
    // another program). False when the file is empty or its end cannot be read.
    bool endsInsideALine() const;
    // Appends text, '\n' being a line end, in as few writes as the system takes; returns how
    // many of its bytes reached the file whole.
    std::size_t append(const char* text, std::size_t size);
    // Cuts the file back to its length at the open, if nothing but this file's appends came
    // after it; false when that cannot be done.
    bool undoAppends();
    void close();

  private:
    std::intptr_t handle_ = -1;
    long long lengthAtOpen_ = -1;           // -1: not known
    unsigned long long bytesAppended_ = 0;  // as stored in the file
};

}  // namespace quellmoor
