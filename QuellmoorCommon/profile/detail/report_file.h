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
    // a device or a folder of that name fails at once, without waiting for a reader.
    bool open(const char* path);
    // Whether the file holds bytes after its last line end (a line cut short by an earlier
    // failed write). False when the file is empty or its end cannot be read.
    bool endsInsideALine() const;
    // Appends text, '\n' being a line end; false when not all of it reached the file.
    bool append(const char* text, std::size_t size);
    void close();

  private:
    std::intptr_t handle_ = -1;
};

}  // namespace quellmoor
