// The temporary directory is the user's own on Windows; CreateDirectory fails on a name that
// is taken, so a random name is tried until one is new.
#include <windows.h>

#include <random>

#include "private_folder.h"
#include "usage_error.h"

namespace qmtool {

std::filesystem::path makePrivateFolder(const std::string& prefix) {
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) throw UsageError("no temporary directory: " + error.message());
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path folder = temporary / (prefix + std::to_string(seed() % 1000000000u));
        if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    throw UsageError("cannot make a folder in " + temporary.string());
}

}  // namespace qmtool
