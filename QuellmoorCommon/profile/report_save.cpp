// QMPROFILE_SAVE: appends the store to the report file, one "name : milliseconds" line a record.
#include <QuellmoorCommon/profile/Profile.h>

#include <charconv>
#include <cstddef>
#include <iostream>
#include <new>
#include <string>

#include "detail/record_store.h"
#include "detail/report_file.h"
#include "detail/report_path.h"

namespace {

// Room for most lines, taken before the file is opened; a longer name grows it.
constexpr std::size_t kLineBufferBytes = 4096;

// The duration in milliseconds as a stream writes a double by default (%g, six significant
// digits), and in the classic form whatever the host's locale.
void appendMilliseconds(std::string& line, double seconds) {
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, seconds * 1000.0,
                                      std::chars_format::general, 6);
    line.append(digits, result.ptr);
}

// Writes the records in store order, one whole line at a time, and returns how many lines
// reached the file. A line cut short by an earlier failure is ended first, so that each record
// starts a line of its own.
std::size_t writeRecords(quellmoor::ReportFile& report, std::string& line) {
    const auto& records = quellmoor::recordStore.records();
    if (records.empty()) return 0;
    if (report.endsInsideALine() && !report.append("\n", 1)) return 0;
    std::size_t written = 0;
    try {
        for (const QMProfileScopeData* record : records) {
            line.assign(record->name);
            line += " : ";
            appendMilliseconds(line, record->duration);
            line += '\n';
            if (!report.append(line.data(), line.size())) break;
            ++written;
        }
    } catch (const std::bad_alloc&) {
        // No memory for a long name's line: the records from it on stay for the next save.
    }
    return written;
}

}  // namespace

void QMPROFILE_SAVE() {
    const char* path = quellmoor::reportPath();
    // Without memory for the line buffer the open has failed, as any other failed open, and
    // the records stay.
    std::string line;
    quellmoor::ReportFile report;
    bool opened = false;
    try {
        line.reserve(kLineBufferBytes);
        opened = report.open(path);
    } catch (const std::bad_alloc&) {
    }
    if (!opened) {
        std::cerr << "Failed to open file for writing: " << path << std::endl;
        return;
    }

    const std::size_t written = writeRecords(report, line);
    report.close();
    if (written < quellmoor::recordStore.size()) {
        std::cerr << "Failed to write file: " << path << std::endl;
    }
    quellmoor::recordStore.deleteFirst(written);
}
