// The record store's takes: a save's take and put-back, and the clear. Every buffer's lock is
// held at once for the moment the records change hands, so a take sees one instant of the store.
#include <algorithm>
#include <mutex>
#include <new>

#include "detail/record_store.h"

namespace quellmoor {
namespace {

// The next record of one part in a merge.
struct MergeHead {
    unsigned long long endTicks;
    std::size_t part;
    std::size_t index;
};

// A heap's order: the earliest end on top; on equal readings, the part earlier in the list.
bool laterThan(const MergeHead& a, const MergeHead& b) {
    return a.endTicks != b.endTicks ? a.endTicks > b.endTicks : a.part > b.part;
}

// Appends the parts' records to `out` in end order; each part is in end order already. Both
// vectors have the room for it.
void mergeByEndTime(const std::vector<std::vector<StoredRecord>>& parts,
                    std::vector<MergeHead>& heads, std::vector<QMProfileScopeData*>& out) {
    heads.clear();
    for (std::size_t part = 0; part < parts.size(); ++part) {
        if (!parts[part].empty()) heads.push_back({parts[part][0].endTicks, part, 0});
    }
    std::make_heap(heads.begin(), heads.end(), laterThan);
    while (heads.size() > 1) {
        std::pop_heap(heads.begin(), heads.end(), laterThan);
        MergeHead& head = heads.back();
        const std::vector<StoredRecord>& part = parts[head.part];
        out.push_back(part[head.index].record);
        if (++head.index < part.size()) {
            head.endTicks = part[head.index].endTicks;
            std::push_heap(heads.begin(), heads.end(), laterThan);
        } else {
            heads.pop_back();
        }
    }
    if (heads.empty()) return;
    const std::vector<StoredRecord>& last = parts[heads[0].part];
    for (std::size_t i = heads[0].index; i < last.size(); ++i) out.push_back(last[i].record);
}

}  // namespace

void RecordStore::lockBuffers() {
    for (ThreadBuffer* buffer = buffers_; buffer != nullptr; buffer = buffer->next) {
        buffer->lock.lock();
    }
}

void RecordStore::unlockBuffers() {
    for (ThreadBuffer* buffer = buffers_; buffer != nullptr; buffer = buffer->next) {
        buffer->lock.unlock();
    }
}

std::size_t RecordStore::recordsHeld() const {
    std::size_t held = kept_.size();
    for (const ThreadBuffer* buffer = buffers_; buffer != nullptr; buffer = buffer->next) {
        held += buffer->records.size();
    }
    return held;
}

// With every lock held and a part for each buffer: the records change hands and each buffer goes
// on with its spare array. The leases stay, tokens for an empty store as they were for a fuller
// one, so the threads need not come back for new ones.
void RecordStore::moveRecordsOut(Parts& parts, std::vector<QMProfileScopeData*>& kept) {
    std::size_t part = 0;
    std::ptrdiff_t leased = 0;
    for (ThreadBuffer* buffer = buffers_; buffer != nullptr; buffer = buffer->next, ++part) {
        parts[part].swap(buffer->records);
        buffer->records.swap(buffer->spare);
        leased += static_cast<std::ptrdiff_t>(buffer->lease);
    }
    kept.swap(kept_);
    pool_ = static_cast<std::ptrdiff_t>(kRecordsPerAutomaticSave) - leased;
}

// The emptied parts become the buffers' spare arrays again, so that appends after the next take
// need not grow theirs.
void RecordStore::returnSpares(Parts& parts) {
    const std::lock_guard<SpinLock> hold(lock_);
    std::size_t part = 0;
    for (ThreadBuffer* buffer = buffers_; buffer != nullptr && part < parts.size();
         buffer = buffer->next, ++part) {
        if (parts[part].capacity() == 0) continue;
        const std::lock_guard<SpinLock> holdBuffer(buffer->lock);
        if (buffer->spare.capacity() != 0) continue;
        parts[part].clear();
        buffer->spare.swap(parts[part]);
    }
}

bool RecordStore::takeAll(TakenRecords& taken) {
    Parts parts;
    std::vector<QMProfileScopeData*> kept;
    std::vector<MergeHead> heads;
    taken.records.clear();
    try {
        for (;;) {
            std::size_t buffers = 0;
            std::size_t held = 0;
            {
                const std::lock_guard<SpinLock> hold(lock_);
                lockBuffers();
                buffers = bufferCount_;
                held = recordsHeld();
                const bool room = parts.size() >= buffers && taken.records.capacity() >= held;
                if (room) {
                    moveRecordsOut(parts, kept);
                    taken.clearsBefore = clears_;
                    saveAskedFor_ = false;
                }
                unlockBuffers();
                if (room) break;
            }
            // The room is made outside the locks; appends meanwhile may ask for a little more.
            parts.resize(buffers);
            heads.reserve(buffers);
            taken.records.reserve(held + held / 8 + 64);
        }
    } catch (const std::bad_alloc&) {
        const std::lock_guard<SpinLock> hold(lock_);
        saveAskedFor_ = false;
        return false;
    }
    taken.records.insert(taken.records.end(), kept.begin(), kept.end());
    taken.keptBefore = kept.size();
    mergeByEndTime(parts, heads, taken.records);
    taken.parts.swap(parts);
    return true;
}

void RecordStore::putBack(TakenRecords& taken, std::size_t written) {
    std::vector<QMProfileScopeData*>& records = taken.records;
    if (written == records.size()) {
        // All written: the buffers' records go back to their threads to be deleted there.
        for (std::size_t i = 0; i < taken.keptBefore; ++i) delete records[i];
        records.clear();
        deleteParts(taken.parts);
        return;
    }
    returnSpares(taken.parts);  // they hold copies of the pointers only
    for (std::size_t i = 0; i < written; ++i) delete records[i];
    records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(written));
    if (records.empty()) return;
    {
        const std::lock_guard<SpinLock> hold(lock_);
        // Only a clear touches kept_ between a take and its put-back, and it leaves it empty.
        if (clears_ == taken.clearsBefore && kept_.empty()) {
            kept_.swap(records);
            pool_ -= static_cast<std::ptrdiff_t>(kept_.size());
            return;
        }
    }
    for (QMProfileScopeData* record : records) delete record;  // a clear came between
    records.clear();
}

// One buffer at a time, so that no thread waits for more than one buffer's move: a clear needs
// no single instant, only whole records. A live thread's records go back to it to be deleted
// there, where their memory came from (one batch at a time); the others are deleted here.
void RecordStore::deleteAll() {
    Parts parts;
    std::vector<QMProfileScopeData*> kept;
    const ThreadBuffer* const mine = callingThreadsBuffer();
    for (;;) {
        std::size_t buffers = 0;
        {
            const std::lock_guard<SpinLock> hold(lock_);
            buffers = bufferCount_;
            if (parts.size() >= buffers) {
                std::size_t part = 0;
                std::ptrdiff_t leased = 0;
                for (ThreadBuffer* buffer = buffers_; buffer != nullptr;
                     buffer = buffer->next, ++part) {
                    const std::lock_guard<SpinLock> holdBuffer(buffer->lock);
                    const bool itsThreadDeletes =
                        buffer->owned && buffer != mine && buffer->garbage.empty();
                    (itsThreadDeletes ? buffer->garbage : parts[part]).swap(buffer->records);
                    buffer->records.swap(buffer->spare);
                    leased += static_cast<std::ptrdiff_t>(buffer->lease);
                }
                kept.swap(kept_);
                // The records each lease paid for are gone: the tokens are the leases' and the
                // pool's again.
                pool_ = static_cast<std::ptrdiff_t>(kRecordsPerAutomaticSave) - leased;
                ++clears_;
                break;
            }
        }
        try {
            parts.resize(buffers);
        } catch (const std::bad_alloc&) {
            deleteInPlace();
            return;
        }
    }
    for (QMProfileScopeData* record : kept) delete record;
    for (const std::vector<StoredRecord>& part : parts) {
        for (const StoredRecord& stored : part) delete stored.record;
    }
    returnSpares(parts);
}

// A clear without memory for the parts: the records are deleted where they are, under the locks.
void RecordStore::deleteInPlace() {
    const std::lock_guard<SpinLock> hold(lock_);
    lockBuffers();
    std::ptrdiff_t leased = 0;
    for (ThreadBuffer* buffer = buffers_; buffer != nullptr; buffer = buffer->next) {
        for (const StoredRecord& stored : buffer->records) delete stored.record;
        buffer->records.clear();
        leased += static_cast<std::ptrdiff_t>(buffer->lease);
    }
    for (QMProfileScopeData* record : kept_) delete record;
    kept_.clear();
    pool_ = static_cast<std::ptrdiff_t>(kRecordsPerAutomaticSave) - leased;
    ++clears_;
    unlockBuffers();
}

}  // namespace quellmoor
