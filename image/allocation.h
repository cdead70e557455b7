// The library's raw allocations, and how a failed one reaches the frame
// path. Routines with plain C names cannot throw, and many of them have no
// result that could say "out of memory", so a failed allocation marks the
// calling thread; a call that tests the mark gives up as soon as it sees it.
//
// No raw allocation (allocate, allocateZeroed, or a routine that makes one)
// may happen inside a parallel region: the mark is the calling thread's, and
// a worker's mark would be lost when the team joins.
#pragma once

#include <cstddef>

namespace quiln {

// malloc and calloc: null on failure, with the calling thread marked.
void* allocate(std::size_t bytes);
void* allocateZeroed(std::size_t count, std::size_t size);

void markAllocationFailed();
bool allocationFailed();
void clearAllocationFailure();
// Throws std::bad_alloc when the calling thread is marked: C++ steps call it
// after a raw routine whose result cannot tell a failure apart.
void throwIfAllocationFailed();

// A failure belongs to the call that met it. Every exported entry point that
// tests the mark opens one of these first: it saves the calling thread's
// mark and clears it, so that a failure handled before the call (a plain
// routine that returned its failure value) does not end this one; when the
// call ends, however it ends, the caller's mark comes back, with a failure
// met during the call added, so an enclosing call still sees it.
class AllocationFailureScope {
public:
    AllocationFailureScope() : callerWasMarked_(allocationFailed()) { clearAllocationFailure(); }
    ~AllocationFailureScope() {
        if (callerWasMarked_) markAllocationFailed();
    }
    AllocationFailureScope(const AllocationFailureScope&) = delete;
    AllocationFailureScope& operator=(const AllocationFailureScope&) = delete;

private:
    bool callerWasMarked_;
};

// Fault injection, for test builds (QUILN_FAULT_INJECTION): every
// allocation request of the library, and every operator new of a test that
// routes its own through failNextAllocation, is numbered from 1; request
// `failAt` fails, and so does every later one when `failLater` is set.
// In other builds failNextAllocation is always false.
namespace faults {
// Whether this build can inject faults at all.
bool available();
void arm(long failAt, bool failLater);
void disarm();
// Requests numbered since the last arm or disarm.
long requests();
bool failNextAllocation();
}  // namespace faults

}  // namespace quiln
