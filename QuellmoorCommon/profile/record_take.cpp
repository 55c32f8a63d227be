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
    for (ThreadBuffer* buffer = first(); buffer != nullptr; buffer = after(buffer)) {
        buffer->lock.lock();
    }
}

void RecordStore::unlockBuffers() {
    for (ThreadBuffer* buffer = first(); buffer != nullptr; buffer = after(buffer)) {
        buffer->lock.unlock();
    }
}

std::size_t RecordStore::recordsHeld() const {
    std::size_t held = kept_.size();
    for (const ThreadBuffer* buffer = first(); buffer != nullptr; buffer = after(buffer)) {
        held += buffer->records.size();
    }
    return held;
}

// Moves one buffer's records into `part`, or into its garbage for its thread to delete; the
// buffer goes on with its spare array. Returns the tokens the records held. The lease stays,
// tokens for an emptier store as they were for a fuller one, so the thread need not come back.
std::ptrdiff_t RecordStore::moveOut(ThreadBuffer& buffer, std::vector<StoredRecord>& part,
                                    bool toItsThread) {
    (toItsThread ? buffer.garbage : part).swap(buffer.records);
    buffer.records.swap(buffer.spare);
    const std::size_t spent = buffer.spent;
    buffer.spent = 0;
    return static_cast<std::ptrdiff_t>(spent);
}

// With every lock held and a part for each buffer: the records change hands, their tokens go
// back to the pool.
void RecordStore::moveRecordsOut(Parts& parts, std::vector<QMProfileScopeData*>& kept) {
    std::size_t part = 0;
    for (ThreadBuffer* buffer = first(); buffer != nullptr; buffer = after(buffer), ++part) {
        pool_ += moveOut(*buffer, parts[part], false);
    }
    kept.swap(kept_);
    pool_ += static_cast<std::ptrdiff_t>(kept.size());
}

// The emptied parts become the buffers' spare arrays again, so that appends after the next take
// need not grow theirs.
void RecordStore::returnSpares(Parts& parts) {
    std::size_t part = 0;
    for (ThreadBuffer* buffer = first(); buffer != nullptr && part < parts.size();
         buffer = after(buffer), ++part) {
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
                if (closed_) return false;
                lockBuffers();
                buffers = bufferCount_;
                held = recordsHeld();
                const bool room = parts.size() >= buffers && taken.records.capacity() >= held;
                if (room) {
                    moveRecordsOut(parts, kept);
                    taken.clearsBefore = clears_;
                    saveAskedFor_ = false;
                    ++walkers_;  // until the put-back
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

void RecordStore::endWalk() {
    const std::lock_guard<SpinLock> hold(lock_);
    --walkers_;
}

void RecordStore::putBack(TakenRecords& taken, std::size_t written) {
    putBackRecords(taken, written);
    endWalk();
}

void RecordStore::putBackRecords(TakenRecords& taken, std::size_t written) {
    std::vector<QMProfileScopeData*>& records = taken.records;
    if (closed()) {
        // Nothing goes back into a closed store: every taken record goes, unsaved or not.
        for (QMProfileScopeData* record : records) delete record;
        records.clear();
        for (std::vector<StoredRecord>& part : taken.parts) part.clear();
        return;
    }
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
        if (!closed_ && clears_ == taken.clearsBefore && kept_.empty()) {
            kept_.swap(records);
            pool_ -= static_cast<std::ptrdiff_t>(kept_.size());
            return;
        }
    }
    for (QMProfileScopeData* record : records) delete record;  // a clear or the close came between
    records.clear();
}

// One buffer at a time and without the store's lock, so that no thread waits for more than one
// buffer's move: a clear needs no single instant, only whole records. A live thread's records go
// back to it to be deleted there, where their memory came from (one batch at a time); the others
// are deleted here.
void RecordStore::deleteAll() {
    Parts parts;
    std::vector<QMProfileScopeData*> kept;
    const ThreadBuffer* const mine = threadBuffer;
    std::size_t buffers = 0;
    {
        const std::lock_guard<SpinLock> hold(lock_);
        if (closed_) return;
        buffers = bufferCount_;
        ++walkers_;
    }
    try {
        parts.resize(buffers);  // buffers added meanwhile hold only records ended after this
    } catch (const std::bad_alloc&) {
        endWalk();
        deleteInPlace();
        return;
    }
    {
        const std::lock_guard<SpinLock> hold(lock_);
        ++clears_;
        kept.swap(kept_);
        pool_ += static_cast<std::ptrdiff_t>(kept.size());
    }
    std::ptrdiff_t returned = 0;
    std::size_t part = 0;
    for (ThreadBuffer* buffer = first(); buffer != nullptr && part < parts.size();
         buffer = after(buffer), ++part) {
        const std::lock_guard<SpinLock> holdBuffer(buffer->lock);
        const bool toItsThread = buffer->owned && buffer != mine && buffer->garbage.empty();
        returned += moveOut(*buffer, parts[part], toItsThread);
    }
    {
        const std::lock_guard<SpinLock> hold(lock_);
        pool_ += returned;
    }
    for (QMProfileScopeData* record : kept) delete record;
    for (const std::vector<StoredRecord>& records : parts) {
        for (const StoredRecord& stored : records) delete stored.record;
    }
    returnSpares(parts);
    endWalk();
}

// A clear without memory for the parts: the records are deleted where they are, under the locks.
void RecordStore::deleteInPlace() {
    const std::lock_guard<SpinLock> hold(lock_);
    if (closed_) return;
    lockBuffers();
    for (ThreadBuffer* buffer = first(); buffer != nullptr; buffer = after(buffer)) {
        for (const StoredRecord& stored : buffer->records) delete stored.record;
        buffer->records.clear();
        pool_ += static_cast<std::ptrdiff_t>(buffer->spent);
        buffer->spent = 0;
    }
    for (QMProfileScopeData* record : kept_) delete record;
    pool_ += static_cast<std::ptrdiff_t>(kept_.size());
    kept_.clear();
    ++clears_;
    unlockBuffers();
}

}  // namespace quellmoor
