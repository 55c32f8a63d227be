// The process-wide store of finished profile records. Any thread may append, take, put back or
// clear at any time. Each thread appends to a buffer of its own; a save merges the buffers by the
// counter reading at each scope's end, so a host whose ends follow one another, on one thread or
// taking turns on several, gets them in the order they ended. (Two ends on different threads
// within one counter tick may come in either order.)
//
// The save at the kRecordsPerAutomaticSave-th record is counted with tokens: the store hands out
// kRecordsPerAutomaticSave less the records it holds, one per appended record, and a thread takes
// a lease of several at once, so most appends spend one from their own buffer. The end that
// spends the last token of all saves. A thread that finds none left takes back the tokens other
// threads' leases still hold, so an idle thread does not hold the save back.
//
// No lock is held across a record's allocation, a deletion or the report's writing.
//
// The store is never destroyed: when the library's destructors run, at unload or while the
// process exits, it closes instead. Threads may still be ending scopes then (a host's detached
// threads at exit), so a closed store drops what they give it, and keeps the buffers of live
// threads other than the closing one, emptied, since such a thread may be about to take its
// buffer's lock.
#pragma once

#include <QuellmoorCommon/profile/Profile.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "never_destroyed.h"
#include "spin_lock.h"
#include "thread_buffer.h"

namespace quellmoor {

// A scope end that brings the store to this many records saves it.
constexpr std::size_t kRecordsPerAutomaticSave = 2000;

// Records taken out of the store by a save, in end order, with the count of clears before they
// were taken.
struct TakenRecords {
    std::vector<QMProfileScopeData*> records;
    std::uint64_t clearsBefore = 0;
    // Where they came from: the first keptBefore records were put back by an earlier save, the
    // rest came from the buffers, part by part.
    std::size_t keptBefore = 0;
    std::vector<std::vector<StoredRecord>> parts;
};

// On cache lines of its own, so that the store's lock, which leases write, shares no line with
// data that every append reads.
class alignas(64) RecordStore {
  public:
    RecordStore() = default;
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;
    ~RecordStore() = default;  // never called: the store is closed instead

    // Deletes the records left unsaved, without writing them, and every buffer no other live
    // thread may be touching; from then on appends delete their record, takes find nothing and
    // clears do nothing. Called once, by the library's destructors.
    void close();

    // Takes ownership of record, which ended at the counter reading endTicks. True when this
    // append is the one that must save: it brought the store to kRecordsPerAutomaticSave or
    // more, and no save has been asked for since the last take. Throws std::bad_alloc without
    // memory, and then holds nothing of record.
    inline bool append(QMProfileScopeData* record, unsigned long long endTicks);
    // Every record, in order, for a save; the store goes on empty. False without memory to take
    // them: they stay, and the next append that finds the store full asks for a save again.
    // False as well once the store is closed (closed() tells which).
    // Takes and put-backs come one at a time (the save's lock).
    bool takeAll(TakenRecords& taken);
    // Deletes the first `written` taken records and puts the rest back in front of the records
    // appended since, unless a clear came in between: then they are deleted too, as the clear
    // would have done.
    void putBack(TakenRecords& taken, std::size_t written);
    // Deletes every record in the store; records a save has taken are not its to delete.
    void deleteAll();
    bool closed();

  private:
    using Parts = std::vector<std::vector<StoredRecord>>;

    bool appendSlowly(QMProfileScopeData* record, unsigned long long endTicks);
    ThreadBuffer* registerThisThread();
    static void releaseOnExit(void* buffer);
    void release(ThreadBuffer& buffer);
    bool appendCounting(ThreadBuffer& mine, StoredRecord stored);
    void leaseTokens(ThreadBuffer& mine);
    bool anyLeaseLeft();
    void lockBuffers();
    void unlockBuffers();
    std::size_t recordsHeld() const;
    static std::ptrdiff_t moveOut(ThreadBuffer& buffer, std::vector<StoredRecord>& part,
                                  bool toItsThread);
    void moveRecordsOut(Parts& parts, std::vector<QMProfileScopeData*>& kept);
    void returnSpares(Parts& parts);
    void deleteParts(Parts& parts);
    static void deleteGarbage(ThreadBuffer& mine);
    void deleteInPlace();
    void endWalk();
    void putBackRecords(TakenRecords& taken, std::size_t written);
    static void emptyBuffer(ThreadBuffer& buffer);
    void deleteBuffersNoOneTouches();

    // The first buffer; the list is walked without the lock where one buffer at a time will do.
    ThreadBuffer* first() const { return buffers_.load(std::memory_order_acquire); }
    static ThreadBuffer* after(const ThreadBuffer* buffer) {
        return buffer->next.load(std::memory_order_acquire);
    }

    SpinLock lock_;  // guards everything below, and the list's growth
    std::atomic<ThreadBuffer*> buffers_{nullptr};
    ThreadBuffer* lastBuffer_ = nullptr;
    std::size_t bufferCount_ = 0;
    std::size_t ownedBuffers_ = 0;
    bool watchingExits_ = false;
    // Put back by a failed save: they come before every buffer's records.
    std::vector<QMProfileScopeData*> kept_;
    // Tokens neither spent nor leased; below zero when a put-back brought more records than a
    // save's worth. Each kept record holds one.
    std::ptrdiff_t pool_ = kRecordsPerAutomaticSave;
    std::uint64_t clears_ = 0;
    bool saveAskedFor_ = false;
    bool closed_ = false;
    // Takes and clears under way that walk the buffers without the store's lock: while there
    // are any, a close deletes no buffer.
    std::size_t walkers_ = 0;
};

extern NeverDestroyed<RecordStore> recordStoreHolder;

// The calling thread's buffer, once it has ended a scope. A plain pointer, so that the thread's
// end and the library's unload need no destructor of it.
extern thread_local ThreadBuffer* threadBuffer;

// The common case inline: a token of this thread's lease, and not its last, and room in its
// array; anything else goes out of line.
inline bool RecordStore::append(QMProfileScopeData* record, unsigned long long endTicks) {
    ThreadBuffer* const mine = threadBuffer;
    if (mine != nullptr) {
        mine->lock.lock();
        if (mine->lease > 1 && mine->records.size() < mine->records.capacity()) {
            // Built in place: one built on the stack and copied whole is read back as one
            // piece before its two halves' stores can forward to the read.
            mine->records.emplace_back(record, endTicks);
            --mine->lease;
            ++mine->spent;
            const bool garbageLeft = !mine->garbage.empty();
            mine->lock.unlock();
            if (garbageLeft) deleteGarbage(*mine);
            return false;
        }
        mine->lock.unlock();
    }
    return appendSlowly(record, endTicks);
}

// The one store; the scope ends, QMPROFILE_CLEAR and QMPROFILE_SAVE touch it. At a fixed
// address, so that an append reads no pointer to find it.
inline RecordStore& recordStore() { return recordStoreHolder.value; }

}  // namespace quellmoor
