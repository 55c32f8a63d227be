// The report's lines, formatted into one buffer.
#include "detail/report_lines.h"

#include "detail/report_line.h"

namespace quellmoor {

void formatReportLines(const std::vector<QMProfileScopeData*>& records, std::string& text) {
    std::size_t room = 0;
    for (const QMProfileScopeData* record : records) room += reportLineRoom(record->name.size());
    text.resize(room);
    char* at = text.data();
    for (const QMProfileScopeData* record : records) {
        at = writeReportLine(at, record->name, record->duration);
    }
    text.resize(static_cast<std::size_t>(at - text.data()));
}

}  // namespace quellmoor
