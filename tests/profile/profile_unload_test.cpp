// Unloading the library deletes the records left in its store. The library comes and goes with
// a small host module loaded by dlopen; every operator new and delete of the process is counted.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

long liveAllocations = 0;

}  // namespace

void* operator new(std::size_t size) {
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) throw std::bad_alloc();
    ++liveAllocations;
    return memory;
}

void operator delete(void* memory) noexcept {
    if (memory == nullptr) return;
    --liveAllocations;
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept { operator delete(memory); }

namespace {

TEST(ProfileUnload, DeletesTheRecordsLeftInTheStore) {
    const long before = liveAllocations;

    void* host = dlopen(QUELLMOOR_UNLOAD_PROBE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(host, nullptr) << dlerror();
    using LeaveRecords = void (*)(int);
    auto leaveRecords = reinterpret_cast<LeaveRecords>(dlsym(host, "leaveRecordsInTheStore"));
    ASSERT_NE(leaveRecords, nullptr) << dlerror();
    leaveRecords(3);
    EXPECT_GE(liveAllocations - before, 3) << "the records are not where the test looks";

    ASSERT_EQ(dlclose(host), 0) << dlerror();
    ASSERT_EQ(dlopen(QUELLMOOR_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr)
        << "the library stayed loaded, so its unload could not be seen";
    EXPECT_EQ(liveAllocations, before) << "records outlived the library";
}

}  // namespace
