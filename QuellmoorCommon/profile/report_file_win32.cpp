// The report through Windows file handles. Lines end in CR LF, as text mode writes them, and
// the handle shares reading and writing with other processes.
#include <windows.h>

#include "detail/report_file.h"

namespace quellmoor {
namespace {

HANDLE handleOf(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

HANDLE openForAppending(const char* path, DWORD access) {
    return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool writeAll(HANDLE file, const char* bytes, std::size_t size) {
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr) || written == 0) {
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

}  // namespace

bool ReportFile::open(const char* path) {
    close();
    // Without FILE_WRITE_DATA every write goes to the end of the file. Read access lets the save
    // see whether the file ends inside a line; a write-only report is still appended to.
    HANDLE file = openForAppending(path, FILE_APPEND_DATA | FILE_READ_DATA);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        file = openForAppending(path, FILE_APPEND_DATA);
    }
    if (file == INVALID_HANDLE_VALUE) return false;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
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

bool ReportFile::append(const char* text, std::size_t size) {
    HANDLE file = handleOf(handle_);
    // Text mode: each '\n' becomes CR LF, in the name as at the line end.
    char buffer[512];
    std::size_t used = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (used + 2 > sizeof buffer) {
            if (!writeAll(file, buffer, used)) return false;
            used = 0;
        }
        if (text[i] == '\n') buffer[used++] = '\r';
        buffer[used++] = text[i];
    }
    return writeAll(file, buffer, used);
}

void ReportFile::close() {
    if (handleOf(handle_) == INVALID_HANDLE_VALUE) return;
    // Every line is already written, so a failing close loses nothing.
    CloseHandle(handleOf(handle_));
    handle_ = -1;
}

}  // namespace quellmoor
