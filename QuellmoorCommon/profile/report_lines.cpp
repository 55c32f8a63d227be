// The report's lines, formatted into one buffer.
#include "detail/report_lines.h"

#include <algorithm>

#include "detail/report_line.h"

namespace quellmoor {

// One pass over the records: the room is made as the lines come, at first the least every line
// takes, doubled when a line finds too little, so it grows to at most twice what the lines need;
// the text's own size, kept from an earlier save, is used before any more.
void formatReportLines(const std::vector<QMProfileScopeData*>& records, std::string& text) {
    const std::size_t least = records.size() * reportLineRoom(0);
    if (text.size() < least) text.resize(least);
    std::size_t used = 0;
    for (const QMProfileScopeData* record : records) {
        const std::size_t room = reportLineRoom(record->name.size());
        if (text.size() - used < room) text.resize(std::max(used + room, 2 * text.size()));
        char* const end = writeReportLine(text.data() + used, record->name, record->duration);
        used = static_cast<std::size_t>(end - text.data());
    }
    text.resize(used);
}

}  // namespace quellmoor
