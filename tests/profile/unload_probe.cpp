// A host module for the unload test: loading it loads the library, unloading it unloads both.
#include <QuellmoorCommon/profile/Profile.h>

#include <string>

extern "C" __attribute__((visibility("default"))) void leaveRecordsInTheStore(int count) {
    for (int i = 0; i < count; ++i) QMProfileScope scope("unsaved");
}
