// A fresh folder that only this user can enter, for files a run makes and then shows.
#pragma once

#include <filesystem>
#include <string>

namespace qmtool {

// Makes a new folder named prefix plus a unique ending in the system's temporary directory,
// open to this user alone; throws UsageError with the reason when none can be made.
std::filesystem::path makePrivateFolder(const std::string& prefix);

}  // namespace qmtool
