// One thread's part of the record store: the records its scopes ended, in end order, and the
// tokens it may spend without the store's lock. Its own lock is uncontended but for a save, a
// clear or another thread taking its tokens back.
#pragma once

#include <QuellmoorCommon/profile/Profile.h>

#include <atomic>
#include <cstddef>
#include <vector>

#include "spin_lock.h"

namespace quellmoor {

// A record and the counter reading at its scope's end, which orders it among other threads'.
struct StoredRecord {
    StoredRecord(QMProfileScopeData* record, unsigned long long endTicks)
        : record(record), endTicks(endTicks) {}
    QMProfileScopeData* record;
    unsigned long long endTicks;
};

// On a cache line of its own, so that threads ending scopes do not share one.
struct alignas(64) ThreadBuffer {
    // Guards records, lease, spent, garbage and spare.
    SpinLock lock;
    std::vector<StoredRecord> records;
    std::size_t lease = 0;
    // Tokens the records hold (those appended while a save was asked for hold none); a take or a
    // clear gives them back to the pool with the records.
    std::size_t spent = 0;
    // Records a save or a clear took from this buffer and left for the owning thread to delete,
    // so that their memory goes back to the allocator on the thread that took it.
    std::vector<StoredRecord> garbage;
    // An empty array with room, swapped in when the records are taken.
    std::vector<StoredRecord> spare;
    // Whether a live thread owns this buffer: set under the store's lock and this one.
    bool owned = false;
    // The next buffer of the store's list, which only grows: set once, under the store's lock,
    // and read without it.
    std::atomic<ThreadBuffer*> next{nullptr};
};

}  // namespace quellmoor
