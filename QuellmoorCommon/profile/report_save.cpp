// QMPROFILE_SAVE: appends the store to the report file, one "name : milliseconds" line a record,
// in one piece that lands whole or is taken back.
#include <QuellmoorCommon/profile/Profile.h>

#include <cstddef>
#include <iostream>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "detail/never_destroyed.h"
#include "detail/record_store.h"
#include "detail/report_file.h"
#include "detail/report_line.h"
#include "detail/report_lines.h"
#include "detail/report_path.h"

namespace {

using Records = std::vector<QMProfileScopeData*>;

// The lines' text and the taken records' array, kept from one save to the next: a host saving
// every 2000 records then allocates and frees neither. Freeing them after the records would also
// make the allocator merge every freed record, which the next records would only split again.
struct SaveScratch {
    std::string text;
    quellmoor::TakenRecords taken;

    // Past these a save's room is given back rather than kept for the next: 1 MiB each.
    static constexpr std::size_t kMostKeptTextBytes = std::size_t{1} << 20;
    static constexpr std::size_t kMostKeptRecords = std::size_t{1} << 17;

    void trim() {
        if (text.capacity() > kMostKeptTextBytes) std::string().swap(text);
        if (taken.records.capacity() > kMostKeptRecords) Records().swap(taken.records);
    }
};

// What the saves share, never destroyed: a thread may still save while the library's
// destructors run (at the process's exit), so they end the saves instead.
struct Saves {
    // Saves run one at a time, so that their lines land in the order the records were taken and
    // a failed save's records are back in the store before the next save takes them.
    std::mutex oneAtATime;
    SaveScratch scratch;  // under oneAtATime
    bool ended = false;   // under oneAtATime
};
quellmoor::NeverDestroyed<Saves> savesHolder;
Saves& saves = savesHolder.value;

// Ends the saves as the library's destructors run, giving their buffers back.
struct SavesEnder {
    SavesEnder() = default;
    SavesEnder(const SavesEnder&) = delete;
    SavesEnder& operator=(const SavesEnder&) = delete;
    ~SavesEnder() {
        const std::lock_guard<std::mutex> saving(saves.oneAtATime);
        saves.ended = true;
        std::string().swap(saves.scratch.text);
        saves.scratch.taken = quellmoor::TakenRecords();
    }
};
SavesEnder ender;  // after saves, so it ends the saves made

// One line on std::cerr, in one piece whatever other threads write there.
void reportFailure(const char* what, const char* path) {
    try {
        std::cerr << (std::string(what) + path + '\n') << std::flush;
    } catch (const std::bad_alloc&) {
        std::cerr << what << path << '\n' << std::flush;
    }
}

// How many records' lines lie whole within the first `bytes` bytes of their text.
std::size_t recordsWithin(const Records& records, std::size_t bytes) {
    std::size_t whole = 0;
    for (const QMProfileScopeData* record : records) {
        const std::size_t length = quellmoor::reportLineLength(record->name, record->duration);
        if (length > bytes) break;
        bytes -= length;
        ++whole;
    }
    return whole;
}

// Writes the records to the report, formatted in `text`, and returns how many of them it holds
// afterwards.
std::size_t saveRecords(const Records& records, std::string& text) {
    const char* path = quellmoor::reportPath();
    // Without memory for the lines the open has failed, as any other failed open, and the
    // records stay.
    quellmoor::ReportFile report;
    bool opened = false;
    try {
        quellmoor::formatReportLines(records, text);
        opened = report.open(path);
    } catch (const std::bad_alloc&) {
    }
    if (!opened) {
        reportFailure("Failed to open file for writing: ", path);
        return 0;
    }
    if (records.empty()) return 0;

    // A line another program cut short is ended first, so that each record starts a line.
    const bool lineEnded = !report.endsInsideALine() || report.append("\n", 1) == 1;
    const std::size_t landed = lineEnded ? report.append(text.data(), text.size()) : 0;
    if (landed == text.size()) return records.size();
    // Only whole records may stay in the file: all of this save's bytes go, or, where another
    // program appended after them, the cut line stays and the records before it count as saved.
    const std::size_t kept = report.undoAppends() ? 0 : recordsWithin(records, landed);
    reportFailure("Failed to write file: ", path);
    return kept;
}

}  // namespace

void QMPROFILE_SAVE() {
    const std::lock_guard<std::mutex> saving(saves.oneAtATime);
    if (saves.ended) return;
    SaveScratch& scratch = saves.scratch;
    quellmoor::TakenRecords& taken = scratch.taken;
    if (!quellmoor::recordStore().takeAll(taken)) {
        if (quellmoor::recordStore().closed()) return;
        // Without memory to take the records the open has failed, and the records stay.
        reportFailure("Failed to open file for writing: ", quellmoor::reportPath());
        return;
    }
    quellmoor::recordStore().putBack(taken, saveRecords(taken.records, scratch.text));
    scratch.trim();
}
