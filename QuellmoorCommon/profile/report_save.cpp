// QMPROFILE_SAVE: appends the store to the report file, one "name : milliseconds" line a record.
#include <QuellmoorCommon/profile/Profile.h>

#include <cstddef>
#include <fstream>
#include <iostream>
#include <locale>
#include <new>

#include "detail/record_store.h"
#include "detail/report_path.h"

namespace {

// Writes the records in store order and returns how many lines reached the file. std::endl
// flushes each line, so a failed write shows at the latest at the end of its own line.
std::size_t writeRecords(std::ofstream& report) {
    std::size_t written = 0;
    for (const QMProfileScopeData* record : quellmoor::recordStore.records()) {
        report << record->name << " : " << record->duration * 1000.0 << std::endl;
        if (!report) break;
        ++written;
    }
    return written;
}

}  // namespace

void QMPROFILE_SAVE() {
    const char* path = quellmoor::reportPath();
    // Text mode and append: lines end in CR LF on Windows, and nothing already there is lost.
    // Opening allocates the stream's buffer; without memory for it the open has failed, as any
    // other failed open, and the records stay.
    std::ofstream report;
    bool opened = false;
    try {
        report.open(path, std::ios::out | std::ios::app);
        opened = report.is_open();
    } catch (const std::bad_alloc&) {
    }
    if (!opened) {
        std::cerr << "Failed to open file for writing: " << path << std::endl;
        return;
    }
    // A host's global locale must not group digits or change the decimal point of the report.
    report.imbue(std::locale::classic());

    const std::size_t written = writeRecords(report);
    report.close();  // every line is already flushed, so a failing close loses nothing
    if (written < quellmoor::recordStore.size()) {
        std::cerr << "Failed to write file: " << path << std::endl;
    }
    quellmoor::recordStore.deleteFirst(written);
}
