// The record store and QMPROFILE_CLEAR.
#include "detail/record_store.h"

#include <QuellmoorCommon/profile/Profile.h>

#include <mutex>
#include <new>
#include <utility>

namespace quellmoor {
namespace {

void deleteRecords(const std::vector<QMProfileScopeData*>& records, std::size_t from = 0) {
    for (std::size_t i = from; i < records.size(); ++i) delete records[i];
}

// An empty array with room for one save's records, made outside the lock, so that the appends
// after a take or a clear do not grow the array while holding it. Without memory, none.
std::vector<QMProfileScopeData*> emptyWithRoom() {
    std::vector<QMProfileScopeData*> records;
    try {
        records.reserve(kRecordsPerAutomaticSave);
    } catch (const std::bad_alloc&) {
    }
    return records;
}

}  // namespace

RecordStore recordStore;

RecordStore::~RecordStore() { deleteRecords(records_); }

bool RecordStore::append(QMProfileScopeData* record) {
    const std::lock_guard<SpinLock> hold(lock_);
    records_.push_back(record);
    if (records_.size() < kRecordsPerAutomaticSave || saveAskedFor_) return false;
    saveAskedFor_ = true;
    return true;
}

TakenRecords RecordStore::takeAll() {
    TakenRecords taken;
    taken.records = emptyWithRoom();
    const std::lock_guard<SpinLock> hold(lock_);
    taken.records.swap(records_);
    taken.clearsBefore = clears_;
    saveAskedFor_ = false;
    return taken;
}

void RecordStore::putBack(TakenRecords& taken, std::size_t written) {
    std::vector<QMProfileScopeData*>& records = taken.records;
    for (std::size_t i = 0; i < written; ++i) delete records[i];
    records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(written));
    const std::size_t kept = records.size();
    while (kept > 0) {
        std::size_t appendedSince;
        {
            const std::lock_guard<SpinLock> hold(lock_);
            if (clears_ != taken.clearsBefore) break;  // a clear came between: drop them
            appendedSince = records_.size();
            if (records.capacity() >= kept + appendedSince) {
                // The kept records go first, in an array that needs no allocation here.
                records.insert(records.end(), records_.begin(), records_.end());
                records.swap(records_);
                records.clear();
                return;
            }
        }
        try {
            records.reserve(kept + appendedSince + kRecordsPerAutomaticSave);
        } catch (const std::bad_alloc&) {
            break;  // no memory to hold them: they are dropped
        }
    }
    deleteRecords(records);
    records.clear();
}

void RecordStore::deleteAll() {
    std::vector<QMProfileScopeData*> dropped = emptyWithRoom();
    {
        const std::lock_guard<SpinLock> hold(lock_);
        dropped.swap(records_);
        ++clears_;
    }
    deleteRecords(dropped);
}

}  // namespace quellmoor

void QMPROFILE_CLEAR() { quellmoor::recordStore.deleteAll(); }
