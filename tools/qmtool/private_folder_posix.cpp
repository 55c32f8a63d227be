// mkdtemp makes the folder with a name nobody else holds, mode 0700.
#include <stdlib.h>

#include <cerrno>
#include <cstring>

#include "private_folder.h"
#include "usage_error.h"

namespace qmtool {

std::filesystem::path makePrivateFolder(const std::string& prefix) {
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) throw UsageError("no temporary directory: " + error.message());
    // mkdtemp needs the six X at the end and replaces them in place. The name must therefore be a
    // writable string, and after the call it holds the path of the folder that was made.
    std::string name = (temporary / (prefix + "XXXXXX")).string();
    if (mkdtemp(name.data()) == nullptr) {
        throw UsageError("cannot make a folder in " + temporary.string() + ": " +
                         std::strerror(errno));
    }
    return name;
}

}  // namespace qmtool
