// The process-wide store of finished profile records, in the order the scopes ended. Any thread
// may append, take, put back or clear at any time; the lock is held only for a few pointer moves,
// never across an allocation of a record, a deletion or the report's writing.
#pragma once

#include <QuellmoorCommon/profile/Profile.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "spin_lock.h"

namespace quellmoor {

// Records taken out of the store by a save, with the count of clears before they were taken.
struct TakenRecords {
    std::vector<QMProfileScopeData*> records;
    std::uint64_t clearsBefore = 0;
};

class RecordStore {
  public:
    RecordStore() = default;
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;
    // At unload the records left unsaved are deleted, not written.
    ~RecordStore();

    // Takes ownership of record. True when this append is the one that must save: it brought
    // the store to kRecordsPerAutomaticSave or more, and no save has been asked for since the
    // last take.
    bool append(QMProfileScopeData* record);
    // Every record, in order, for a save; the store goes on empty.
    TakenRecords takeAll();
    // Deletes the first `written` taken records and puts the rest back in front of the records
    // appended since, unless a clear came in between: then they are deleted too, as the clear
    // would have done.
    void putBack(TakenRecords& taken, std::size_t written);
    // Deletes every record in the store; records a save has taken are not its to delete.
    void deleteAll();

  private:
    SpinLock lock_;
    std::vector<QMProfileScopeData*> records_;
    std::uint64_t clears_ = 0;
    bool saveAskedFor_ = false;
};

// The one store; the scope ends, QMPROFILE_CLEAR and QMPROFILE_SAVE touch it.
extern RecordStore recordStore;

// A scope end that brings the store to this many records saves it.
constexpr std::size_t kRecordsPerAutomaticSave = 2000;

}  // namespace quellmoor
