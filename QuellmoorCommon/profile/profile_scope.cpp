// Profile scopes and the records their ends leave in the store.
#include <QuellmoorCommon/profile/Profile.h>
#include <QuellmoorCommon/time/detail/clock_reading.h>

#include <new>

#include "detail/record_store.h"

QMProfileScopeData::QMProfileScopeData(const std::string& name) : name(name), duration(0.0) {}

// The name is copied before the clock is read, so the copy is outside the measured span.
QMProfileScope::QMProfileScope(const std::string& name)
    : name(name), startTime(quellmoor::clockSecondsNow()) {}

QMProfileScope::QMProfileScope(const QMProfileScope& other) = default;

QMProfileScope& QMProfileScope::operator=(const QMProfileScope& other) = default;

// The record is made before the clock is read, so its allocation counts in the duration. The
// counter reading orders the record among other threads' ends; the append is the only step that
// meets other threads.
QMProfileScope::~QMProfileScope() {
    QMProfileScopeData* record = nullptr;
    bool mustSave = false;
    try {
        record = new QMProfileScopeData(name);
        const unsigned long long end = quellmoor::clockTicksNow();
        record->duration = quellmoor::clockSecondsAt(end) - startTime;
        mustSave = quellmoor::recordStore().append(record, end);
    } catch (const std::bad_alloc&) {
        delete record;  // out of memory: this record is dropped rather than ending the host
        return;
    }
    if (!mustSave) return;
    try {
        QMPROFILE_SAVE();
    } catch (const std::bad_alloc&) {
        // Out of memory while saving: the unsaved records stay, and the next scope end tries again.
    }
}
