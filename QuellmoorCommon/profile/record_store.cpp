// The record store's threads and tokens: each thread's buffer, the appends, the leases.
#include "detail/record_store.h"

#include <algorithm>
#include <mutex>

#include "detail/thread_exit.h"

namespace quellmoor {
namespace {

// Closes the store as the library's destructors run, at unload or at the process's exit.
struct StoreCloser {
    StoreCloser() = default;
    StoreCloser(const StoreCloser&) = delete;
    StoreCloser& operator=(const StoreCloser&) = delete;
    ~StoreCloser() { recordStore().close(); }
};

}  // namespace

thread_local ThreadBuffer* threadBuffer = nullptr;

NeverDestroyed<RecordStore> recordStoreHolder;

namespace {

StoreCloser closer;  // after the store, so it closes the store made

}  // namespace

void RecordStore::close() {
    bool watching = false;
    {
        const std::lock_guard<SpinLock> hold(lock_);
        if (closed_) return;
        closed_ = true;
        watching = watchingExits_;
    }
    // Without the store's lock: where the system calls the exit callback for the values still
    // set, the callback takes it (and, the store being closed, does nothing).
    if (watching) thread_exit::stop();
    const std::lock_guard<SpinLock> hold(lock_);
    lockBuffers();
    for (ThreadBuffer* buffer = first(); buffer != nullptr; buffer = after(buffer)) {
        emptyBuffer(*buffer);
    }
    unlockBuffers();
    for (QMProfileScopeData* record : kept_) delete record;
    std::vector<QMProfileScopeData*>().swap(kept_);
    if (walkers_ == 0) deleteBuffersNoOneTouches();
}

bool RecordStore::closed() {
    const std::lock_guard<SpinLock> hold(lock_);
    return closed_;
}

// With the buffer's lock held: its records go, and its arrays' memory; with no lease left, its
// thread's next append comes to the store's lock and finds the store closed.
void RecordStore::emptyBuffer(ThreadBuffer& buffer) {
    for (const StoredRecord& stored : buffer.records) delete stored.record;
    for (const StoredRecord& stored : buffer.garbage) delete stored.record;
    std::vector<StoredRecord>().swap(buffer.records);
    std::vector<StoredRecord>().swap(buffer.garbage);
    std::vector<StoredRecord>().swap(buffer.spare);
    buffer.lease = 0;
    buffer.spent = 0;
}

// With the store's lock held, the store closed and no walk under way: deletes the buffers no
// thread can be about to lock, those of ended threads and the calling thread's own. Another live
// thread's buffer stays, emptied, for its scope ends to find the store closed.
void RecordStore::deleteBuffersNoOneTouches() {
    ThreadBuffer* kept = nullptr;
    ThreadBuffer* last = nullptr;
    std::size_t count = 0;
    for (ThreadBuffer* next = first(); next != nullptr;) {
        ThreadBuffer* const buffer = next;
        next = after(buffer);
        if (!buffer->owned || buffer == threadBuffer) {
            if (buffer == threadBuffer) threadBuffer = nullptr;
            delete buffer;
            continue;
        }
        buffer->next.store(nullptr, std::memory_order_relaxed);
        if (last != nullptr) {
            last->next.store(buffer, std::memory_order_relaxed);
        } else {
            kept = buffer;
        }
        last = buffer;
        ++count;
    }
    buffers_.store(kept, std::memory_order_release);
    lastBuffer_ = last;
    bufferCount_ = count;
}

// What the inline append leaves: a thread's first record, its lease's last token or none, or an
// array that must grow. The store's lock counts the tokens in each case alike.
bool RecordStore::appendSlowly(QMProfileScopeData* record, unsigned long long endTicks) {
    ThreadBuffer* mine = threadBuffer;
    if (mine == nullptr) mine = registerThisThread();
    if (mine == nullptr) {  // the store is closed
        delete record;
        return false;
    }
    return appendCounting(*mine, {record, endTicks});
}

// On the owning thread, outside every lock; the emptied array becomes the spare if it has none.
void RecordStore::deleteGarbage(ThreadBuffer& mine) {
    std::vector<StoredRecord> garbage;
    {
        const std::lock_guard<SpinLock> hold(mine.lock);
        garbage.swap(mine.garbage);
    }
    for (const StoredRecord& stored : garbage) delete stored.record;
    garbage.clear();
    const std::lock_guard<SpinLock> hold(mine.lock);
    if (mine.spare.capacity() == 0) mine.spare.swap(garbage);
}

// Records to delete go back to the live threads that made them (one batch each), the rest are
// deleted here; then the emptied parts become spares.
void RecordStore::deleteParts(Parts& parts) {
    std::size_t part = 0;
    for (ThreadBuffer* buffer = first(); buffer != nullptr && part < parts.size();
         buffer = after(buffer), ++part) {
        if (parts[part].empty() || buffer == threadBuffer) continue;
        const std::lock_guard<SpinLock> holdBuffer(buffer->lock);
        if (buffer->owned && buffer->garbage.empty()) buffer->garbage.swap(parts[part]);
    }
    for (const std::vector<StoredRecord>& part : parts) {
        for (const StoredRecord& stored : part) delete stored.record;
    }
    returnSpares(parts);
}

// An append under the store's lock: it spends a token of the lease, taking a lease first when
// it has none, or none while a save is asked for.
bool RecordStore::appendCounting(ThreadBuffer& mine, StoredRecord stored) {
    const std::lock_guard<SpinLock> hold(lock_);
    if (closed_) {
        delete stored.record;
        return false;
    }
    // The lease is this thread's and the store's lock is held: no other thread changes it now.
    bool counted = false;
    if (!saveAskedFor_) {  // until that save takes the store, ends need no token
        if (mine.lease == 0) leaseTokens(mine);
        counted = mine.lease != 0;
    }
    {
        const std::lock_guard<SpinLock> holdMine(mine.lock);
        mine.records.push_back(stored);  // without memory, nothing is spent
        if (counted) {
            --mine.lease;
            ++mine.spent;
        }
    }
    if (saveAskedFor_) return false;
    if (!counted || (mine.lease == 0 && pool_ <= 0 && !anyLeaseLeft())) {
        // The last token is spent (or none was left): the store holds a save's worth.
        saveAskedFor_ = true;
        return true;
    }
    return false;
}

void RecordStore::leaseTokens(ThreadBuffer& mine) {
    if (pool_ <= 0) {
        for (ThreadBuffer* other = first(); other != nullptr; other = after(other)) {
            const std::lock_guard<SpinLock> holdOther(other->lock);
            pool_ += static_cast<std::ptrdiff_t>(other->lease);
            other->lease = 0;
        }
    }
    if (pool_ <= 0) return;
    // An even share of the pool per live thread: most appends then need no lock of the store's,
    // and the shares shrink as the pool does, so the last tokens are spread thin.
    const std::ptrdiff_t threads = std::max<std::ptrdiff_t>(1, std::ptrdiff_t(ownedBuffers_));
    const std::ptrdiff_t lease = std::max<std::ptrdiff_t>(1, pool_ / threads);
    pool_ -= lease;
    mine.lease = static_cast<std::size_t>(lease);
}

bool RecordStore::anyLeaseLeft() {
    for (ThreadBuffer* buffer = first(); buffer != nullptr; buffer = after(buffer)) {
        const std::lock_guard<SpinLock> hold(buffer->lock);
        if (buffer->lease != 0) return true;
    }
    return false;
}

// A buffer a thread that ended left behind, with its records, or a new one at the list's end;
// nullptr once the store is closed.
ThreadBuffer* RecordStore::registerThisThread() {
    ThreadBuffer* made = nullptr;
    ThreadBuffer* mine = nullptr;
    bool watching = false;
    while (mine == nullptr) {
        {
            const std::lock_guard<SpinLock> hold(lock_);
            if (closed_) break;
            if (!watchingExits_) watchingExits_ = thread_exit::start(&releaseOnExit);
            watching = watchingExits_;
            for (ThreadBuffer* buffer = first(); buffer != nullptr; buffer = after(buffer)) {
                if (!buffer->owned) {
                    mine = buffer;
                    break;
                }
            }
            if (mine == nullptr && made != nullptr) {
                // Published whole: walks without the lock see it made or not at all.
                (lastBuffer_ != nullptr ? lastBuffer_->next : buffers_)
                    .store(made, std::memory_order_release);
                lastBuffer_ = made;
                ++bufferCount_;
                mine = made;
                made = nullptr;
            }
            if (mine != nullptr) {
                const std::lock_guard<SpinLock> holdMine(mine->lock);
                mine->owned = true;
                ++ownedBuffers_;
            }
        }
        if (mine == nullptr) made = new ThreadBuffer;  // outside the lock; may throw
    }
    delete made;  // another thread's left-behind buffer came free meanwhile, or the store closed
    if (mine == nullptr) return nullptr;
    threadBuffer = mine;
    // Unwatched (no slot), the buffer stays this thread's after it ends: its records still go to
    // the saves, and its lease is taken back when the tokens run out.
    if (watching) thread_exit::watch(mine);
    return mine;
}

void RecordStore::releaseOnExit(void* buffer) {
    recordStore().release(*static_cast<ThreadBuffer*>(buffer));
}

// The thread ends: its unspent tokens go back to the pool, its records stay where they are.
void RecordStore::release(ThreadBuffer& buffer) {
    std::vector<StoredRecord> garbage;
    {
        const std::lock_guard<SpinLock> hold(lock_);
        if (closed_ || !buffer.owned) return;
        const std::lock_guard<SpinLock> holdBuffer(buffer.lock);
        pool_ += static_cast<std::ptrdiff_t>(buffer.lease);
        buffer.lease = 0;
        buffer.owned = false;
        --ownedBuffers_;
        garbage.swap(buffer.garbage);
    }
    for (const StoredRecord& stored : garbage) delete stored.record;
    // A scope ending later on this thread (in another exit handler) registers afresh.
    if (threadBuffer == &buffer) threadBuffer = nullptr;
}

}  // namespace quellmoor

void QMPROFILE_CLEAR() { quellmoor::recordStore().deleteAll(); }
