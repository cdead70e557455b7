#include "image/allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace quiln {

namespace {
thread_local bool failedOnThisThread = false;

#ifdef QUILN_FAULT_INJECTION
std::atomic<long> numbered{0};
std::atomic<long> failingFrom{0};  // 0: nothing fails
std::atomic<bool> failingLater{false};
#endif
}  // namespace

namespace faults {
#ifdef QUILN_FAULT_INJECTION
bool available() { return true; }
void arm(long failAt, bool failLater) {
    numbered = 0;
    failingLater = failLater;
    failingFrom = failAt;
}
void disarm() {
    failingFrom = 0;
    numbered = 0;
}
long requests() { return numbered.load(); }
bool failNextAllocation() {
    const long k = ++numbered;
    const long from = failingFrom.load();
    return from > 0 && (k == from || (k > from && failingLater.load()));
}
#else
bool available() { return false; }
void arm(long, bool) {}
void disarm() {}
long requests() { return 0; }
bool failNextAllocation() { return false; }
#endif
}  // namespace faults

void* allocate(std::size_t bytes) {
    void* p = faults::failNextAllocation() ? nullptr : std::malloc(bytes > 0 ? bytes : 1);
    if (p == nullptr) markAllocationFailed();
    return p;
}

void* allocateZeroed(std::size_t count, std::size_t size) {
    void* p = faults::failNextAllocation() ? nullptr : std::calloc(count > 0 ? count : 1, size > 0 ? size : 1);
    if (p == nullptr) markAllocationFailed();
    return p;
}

void markAllocationFailed() { failedOnThisThread = true; }
bool allocationFailed() { return failedOnThisThread; }
void clearAllocationFailure() { failedOnThisThread = false; }

void throwIfAllocationFailed() {
    if (failedOnThisThread) throw std::bad_alloc();
}

}  // namespace quiln
