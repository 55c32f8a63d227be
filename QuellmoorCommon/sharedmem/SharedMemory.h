// QMSharedMemory: one fixed-size buffer of the host exchanged with another process through a
// named shared memory object guarded by a named inter-process mutex.
#pragma once

#include <QuellmoorCommon/Export.h>

#include <atomic>
#include <thread>

// What the host means to do with the block: kept in memType and named in the open's log line
// ("Opened NAME for read"). Every known type opens and copies the same way; any other value
// opens nothing.
enum QMSharedMemType : int { QMSharedMemRead = 0, QMSharedMemWrite = 1, QMSharedMemReadWrite = 2 };

// A block borrows the names (only while the constructor runs) and the local buffer; it owns only
// the thread object a host stores in workerThread. The view and the mutex are never released.
class QUELLMOOR_API QMSharedMemory {
  public:
    const char* sharedName;
    const char* mutexName;
    int bufferSize;
    std::atomic<bool> initializedFlag;
    // Windows: the mapping's handle. POSIX: the view's address, as in sharedView (the
    // descriptor is closed once the view is mapped).
    void* mapHandle;
    void* mutexHandle;
    void* sharedView;
    void* localBuffer;
    QMSharedMemType memType;
    // The host's worker, allocated with new; Destroy joins and deletes it.
    std::thread* workerThread;

    // Opens (creating when missing) the shared object, its view and the mutex.
    QMSharedMemory(const char* sharedName, const char* mutexName, QMSharedMemType memType,
                   void* localBuffer, int bufferSize);

    // Member-wise (shallow) copies; the source stays as it was and each block keeps its own flag.
    QMSharedMemory& operator=(const QMSharedMemory& other);
    QMSharedMemory& operator=(QMSharedMemory&& other) noexcept;

    // Clears the flag, then joins and deletes the worker thread; does nothing when not open.
    void Destroy();

    // Worker loops: copy the whole buffer under the mutex, pass after pass, until Destroy.
    void ThreadRead();
    void ThreadWrite();

    // One guarded copy; waits for the mutex without a time limit.
    void Read();
    void Write();

    // One copy without the mutex; the caller answers for ordering.
    void ReadUnsafe();
    void WriteUnsafe();

    // Waits for the mutex without a time limit.
    void LockMutex();
    // Release the mutex once; the two are the same operation.
    void UnlockMutex();
    void FreeMutex();
    // Waits at most 16 ms; true when the calling thread now owns the mutex.
    bool WaitMutex();

    // True between a successful open and Destroy.
    bool IsInitialized();
};
