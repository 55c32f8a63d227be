// On Windows the report is the root of drive d.
#include "detail/report_path.h"

namespace quellmoor {

const char* reportPath() { return "d:\\qmprofile.txt"; }

}  // namespace quellmoor
