// One thread's part of the record store: the records its scopes ended, in end order, and the
// tokens it may spend without the store's lock. Its own lock is uncontended but for a save, a
// clear or another thread taking its tokens back.
#pragma once

#include <QuellmoorCommon/profile/Profile.h>

#include <cstddef>
#include <vector>

#include "spin_lock.h"

namespace quellmoor {

// A record and the counter reading at its scope's end, which orders it among other threads'.
struct StoredRecord {
    QMProfileScopeData* record;
    unsigned long long endTicks;
};

// On a cache line of its own, so that threads ending scopes do not share one.
struct alignas(64) ThreadBuffer {
    // Guards records and lease.
    SpinLock lock;
    std::vector<StoredRecord> records;
    std::size_t lease = 0;
    // The store's, under the store's lock: an empty array with room, swapped in when the records
    // are taken; whether a live thread owns this buffer; the next buffer of the store's list.
    std::vector<StoredRecord> spare;
    bool owned = false;
    ThreadBuffer* next = nullptr;
};

}  // namespace quellmoor
