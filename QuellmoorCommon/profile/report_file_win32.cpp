// The report through Windows file handles. Lines end in CR LF, as text mode writes them, and
// the handle shares reading and writing with other processes.
#include <windows.h>

#include <new>
#include <string>

#include "detail/report_file.h"

namespace quellmoor {
namespace {

// Each write appends at the end of the file, as FILE_APPEND_DATA alone would; the handle keeps
// FILE_WRITE_DATA so that a cut save can be taken back.
constexpr DWORD kAtTheEnd = 0xFFFFFFFF;
constexpr DWORD kMostBytesPerWrite = 1u << 30;

// The header keeps the handle as an integer, so that it names no Windows type.
HANDLE handleOf(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);  // NOLINT(performance-no-int-to-ptr): it was a HANDLE
}

// A reparse point (a symbolic link, a junction) is opened as itself, so that the open can see
// it and refuse it: the report is never reached through one.
HANDLE openForAppending(const char* path, DWORD access) {
    return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

HANDLE openWithTheMostAccess(const char* path) {
    // Read access lets the save see whether the file ends inside a line; a write-only or
    // append-only report is still appended to.
    const DWORD tries[] = {FILE_APPEND_DATA | FILE_WRITE_DATA | FILE_READ_DATA,
                           FILE_APPEND_DATA | FILE_WRITE_DATA, FILE_APPEND_DATA};
    HANDLE file = INVALID_HANDLE_VALUE;
    for (DWORD access : tries) {
        file = openForAppending(path, access);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) break;
    }
    return file;
}

bool isPlainDiskFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information;
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) &&
           (information.dwFileAttributes &
            (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

long long lengthOf(HANDLE file) {
    LARGE_INTEGER size;
    return GetFileSizeEx(file, &size) ? size.QuadPart : -1;
}

// Returns how many bytes reached the end of the file.
std::size_t writeAtTheEnd(HANDLE file, const char* bytes, std::size_t size) {
    std::size_t landed = 0;
    while (landed < size) {
        OVERLAPPED at = {};
        at.Offset = kAtTheEnd;
        at.OffsetHigh = kAtTheEnd;
        const std::size_t left = size - landed;
        const DWORD piece =
            static_cast<DWORD>(left < kMostBytesPerWrite ? left : kMostBytesPerWrite);
        DWORD written = 0;
        if (!WriteFile(file, bytes + landed, piece, &written, &at) || written == 0) break;
        landed += written;
    }
    return landed;
}

}  // namespace

bool ReportFile::open(const char* path) {
    close();
    HANDLE file = openWithTheMostAccess(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    if (!isPlainDiskFile(file)) {
        CloseHandle(file);
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    lengthAtOpen_ = lengthOf(file);
    bytesAppended_ = 0;
    return true;
}

bool ReportFile::endsInsideALine() const {
    HANDLE file = handleOf(handle_);
    LARGE_INTEGER size;
    if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &size) || size.QuadPart == 0) {
        return false;
    }
    const unsigned long long lastByte = static_cast<unsigned long long>(size.QuadPart) - 1;
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(lastByte);
    at.OffsetHigh = static_cast<DWORD>(lastByte >> 32);
    char last;
    DWORD got = 0;
    return ReadFile(file, &last, 1, &got, &at) && got == 1 && last != '\n';
}

std::size_t ReportFile::append(const char* text, std::size_t size) {
    // Text mode: each '\n' becomes CR LF, in the name as at the line end.
    std::string bytes;
    try {
        bytes.reserve(size + size / 8);
        for (std::size_t i = 0; i < size; ++i) {
            if (text[i] == '\n') bytes += '\r';
            bytes += text[i];
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const std::size_t landed = writeAtTheEnd(handleOf(handle_), bytes.data(), bytes.size());
    bytesAppended_ += landed;
    // The text's bytes whose file bytes all landed.
    std::size_t textLanded = 0;
    for (std::size_t fileBytes = 0; textLanded < size; ++textLanded) {
        fileBytes += text[textLanded] == '\n' ? 2 : 1;
        if (fileBytes > landed) break;
    }
    return textLanded;
}

bool ReportFile::undoAppends() {
    HANDLE file = handleOf(handle_);
    if (bytesAppended_ == 0) return true;
    if (file == INVALID_HANDLE_VALUE || lengthAtOpen_ < 0 ||
        lengthOf(file) != lengthAtOpen_ + static_cast<long long>(bytesAppended_)) {
        return false;
    }
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = lengthAtOpen_;
    if (!SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end)) return false;
    bytesAppended_ = 0;
    return true;
}

void ReportFile::close() {
    if (handleOf(handle_) == INVALID_HANDLE_VALUE) return;
    // Every line is already written, so a failing close loses nothing.
    CloseHandle(handleOf(handle_));
    handle_ = -1;
}

}  // namespace quellmoor
