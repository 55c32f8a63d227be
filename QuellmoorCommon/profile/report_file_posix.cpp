// The report through POSIX descriptors: opened without blocking, so that a FIFO or a device
// named as the report is seen for what it is before anything waits on it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "detail/report_file.h"

namespace quellmoor {
namespace {

int openForAppending(const char* path) {
    constexpr int kFlags = O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Read access lets the save see whether the file ends inside a line; a report the process
    // may only write to is still appended to.
    int fd;
    do {
        fd = ::open(path, O_RDWR | kFlags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != EACCES) return fd;
    do {
        fd = ::open(path, O_WRONLY | kFlags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

bool ReportFile::open(const char* path) {
    close();
    const int fd = openForAppending(path);
    if (fd < 0) return false;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    handle_ = fd;
    return true;
}

bool ReportFile::endsInsideALine() const {
    const int fd = static_cast<int>(handle_);
    struct stat status;
    if (fd < 0 || ::fstat(fd, &status) != 0 || status.st_size == 0) return false;
    char last;
    return ::pread(fd, &last, 1, status.st_size - 1) == 1 && last != '\n';
}

bool ReportFile::append(const char* text, std::size_t size) {
    const int fd = static_cast<int>(handle_);
    while (size > 0) {
        const ssize_t written = ::write(fd, text, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        text += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void ReportFile::close() {
    if (handle_ < 0) return;
    // Every line is already written, so a failing close loses nothing.
    ::close(static_cast<int>(handle_));
    handle_ = -1;
}

}  // namespace quellmoor
