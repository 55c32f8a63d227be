// The report through POSIX descriptors: opened without blocking, so that a FIFO or a device
// named as the report is seen for what it is before anything waits on it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "detail/report_file.h"

namespace quellmoor {
namespace {

// Links followed from the report's name before the open gives up, as the system's own limit.
constexpr int kMaxLinks = 40;

int openForAppending(const char* path, int extraFlags) {
    const int flags = O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW | extraFlags;
    // Read access lets the save see whether the file ends inside a line; a report the process
    // may only write to is still appended to.
    int fd;
    do {
        fd = ::open(path, O_RDWR | flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != EACCES) return fd;
    do {
        fd = ::open(path, O_WRONLY | flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool ownedByThisUser(const struct stat& link) {
    return S_ISLNK(link.st_mode) && link.st_uid == ::geteuid();
}

// The target of the symbolic link at path, when the process's user owns the link. Read from
// the link the owner was checked on, so no other link can take its place in between.
bool readOwnLink(const char* path, std::string& target) {
    char text[4096];
    ssize_t length;
#if defined(O_PATH)
    const int link = ::open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (link < 0) return false;
    struct stat status;
    const bool owned = ::fstat(link, &status) == 0 && ownedByThisUser(status);
    length = owned ? ::readlinkat(link, "", text, sizeof text) : -1;
    ::close(link);
#else
    // Without a descriptor for the link itself: its owner before and after the reading, and
    // the same link both times.
    struct stat before, after;
    if (::lstat(path, &before) != 0 || !ownedByThisUser(before)) return false;
    length = ::readlink(path, text, sizeof text);
    if (::lstat(path, &after) != 0 || !ownedByThisUser(after) || after.st_ino != before.st_ino ||
        after.st_dev != before.st_dev) {
        return false;
    }
#endif
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) return false;
    target.assign(text, static_cast<std::size_t>(length));
    return true;
}

// A relative target is found from the link's own folder.
std::string besideLink(const std::string& link, const std::string& target) {
    if (target.front() == '/') return target;
    const std::size_t slash = link.rfind('/');
    return slash == std::string::npos ? target : link.substr(0, slash + 1) + target;
}

// Creates the report only under its own name: a dangling link is not a way to make a file.
int openFollowingOwnLinks(const char* path) {
    int fd = openForAppending(path, O_CREAT);
    std::string name = path;
    for (int links = 0; fd < 0 && (errno == ELOOP || errno == EMLINK); ++links) {
        std::string target;
        if (links == kMaxLinks || !readOwnLink(name.c_str(), target)) {
            errno = ELOOP;
            return -1;
        }
        name = besideLink(name, target);
        fd = openForAppending(name.c_str(), 0);
    }
    return fd;
}

}  // namespace

bool ReportFile::open(const char* path) {
    close();
    int fd;
    try {
        fd = openFollowingOwnLinks(path);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (fd < 0) return false;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    handle_ = fd;
    lengthAtOpen_ = static_cast<long long>(status.st_size);
    bytesAppended_ = 0;
    return true;
}

bool ReportFile::endsInsideALine() const {
    const int fd = static_cast<int>(handle_);
    struct stat status;
    if (fd < 0 || ::fstat(fd, &status) != 0 || status.st_size == 0) return false;
    char last;
    return ::pread(fd, &last, 1, status.st_size - 1) == 1 && last != '\n';
}

std::size_t ReportFile::append(const char* text, std::size_t size) {
    const int fd = static_cast<int>(handle_);
    std::size_t landed = 0;
    while (landed < size) {
        const ssize_t written = ::write(fd, text + landed, size - landed);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        landed += static_cast<std::size_t>(written);
    }
    bytesAppended_ += landed;
    return landed;
}

bool ReportFile::undoAppends() {
    const int fd = static_cast<int>(handle_);
    if (bytesAppended_ == 0) return true;
    struct stat status;
    if (fd < 0 || lengthAtOpen_ < 0 || ::fstat(fd, &status) != 0 ||
        static_cast<unsigned long long>(status.st_size) !=
            static_cast<unsigned long long>(lengthAtOpen_) + bytesAppended_) {
        return false;
    }
    if (::ftruncate(fd, static_cast<off_t>(lengthAtOpen_)) != 0) return false;
    bytesAppended_ = 0;
    return true;
}

void ReportFile::close() {
    if (handle_ < 0) return;
    // Every line is already written, so a failing close loses nothing.
    ::close(static_cast<int>(handle_));
    handle_ = -1;
}

}  // namespace quellmoor
