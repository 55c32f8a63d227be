// The report's text: "name : milliseconds" and '\n' for each record, the milliseconds as a
// stream writes a double by default (%g, six significant digits) whatever the host's locale.
#pragma once

#include <QuellmoorCommon/profile/Profile.h>

#include <cstddef>
#include <string>
#include <vector>

namespace quellmoor {

// Replaces text with the lines of the records, in order. Throws std::bad_alloc without memory.
void formatReportLines(const std::vector<QMProfileScopeData*>& records, std::string& text);

// The length of one record's line, its line end included.
std::size_t reportLineLength(const QMProfileScopeData& record);

}  // namespace quellmoor
