// Without drive letters the report lives in the process's working directory.
#include "detail/report_path.h"

namespace quellmoor {

const char* reportPath() { return "qmprofile.txt"; }

}  // namespace quellmoor
