// The record store and QMPROFILE_CLEAR.
#include "detail/record_store.h"

#include <QuellmoorCommon/profile/Profile.h>

namespace quellmoor {

RecordStore recordStore;

RecordStore::~RecordStore() { deleteAll(); }

void RecordStore::deleteFirst(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) delete records_[i];
    records_.erase(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(count));
}

}  // namespace quellmoor

void QMPROFILE_CLEAR() { quellmoor::recordStore.deleteAll(); }
