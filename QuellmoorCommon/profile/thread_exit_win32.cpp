// Thread ends through a fiber-local slot, whose callback runs as each thread ends (and, for
// the values still set, when the slot is freed).
#include <windows.h>

#include "detail/thread_exit.h"

namespace quellmoor::thread_exit {
namespace {

DWORD slot = FLS_OUT_OF_INDEXES;
Callback callback = nullptr;

void NTAPI onSlotEnd(void* value) {
    if (value != nullptr) callback(value);
}

}  // namespace

bool start(Callback onExit) {
    callback = onExit;
    slot = FlsAlloc(&onSlotEnd);
    return slot != FLS_OUT_OF_INDEXES;
}

bool watch(void* value) { return FlsSetValue(slot, value) != 0; }

void stop() { FlsFree(slot); }

}  // namespace quellmoor::thread_exit
