// The report's text: the line of detail/report_line.h for each record, one after another.
#pragma once

#include <QuellmoorCommon/profile/Profile.h>

#include <string>
#include <vector>

namespace quellmoor {

// Replaces text with the lines of the records, in order. Throws std::bad_alloc without memory.
void formatReportLines(const std::vector<QMProfileScopeData*>& records, std::string& text);

}  // namespace quellmoor
