// The process-wide store of finished profile records, in the order the scopes ended.
#pragma once

#include <QuellmoorCommon/profile/Profile.h>

#include <cstddef>
#include <vector>

namespace quellmoor {

class RecordStore {
  public:
    RecordStore() = default;
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;
    // At unload the records left unsaved are deleted, not written.
    ~RecordStore();

    // Takes ownership of record.
    void append(QMProfileScopeData* record) { records_.push_back(record); }
    std::size_t size() const { return records_.size(); }
    const std::vector<QMProfileScopeData*>& records() const { return records_; }

    // Deletes the first count records; the rest move to the front, in order.
    void deleteFirst(std::size_t count);
    // Deletes every record; the capacity stays for later appends.
    void deleteAll() { deleteFirst(records_.size()); }

  private:
    std::vector<QMProfileScopeData*> records_;
};

// The one store; the scope ends, QMPROFILE_CLEAR and QMPROFILE_SAVE touch it.
extern RecordStore recordStore;

// A scope end that brings the store to this many records saves it.
constexpr std::size_t kRecordsPerAutomaticSave = 2000;

}  // namespace quellmoor
