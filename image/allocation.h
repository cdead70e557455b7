// The library's raw allocations, and how a failed one reaches the frame
// path. Routines with plain C names cannot throw, and many of them have no
// result that could say "out of memory", so a failed allocation marks the
// calling thread; the frame path clears the mark when a call starts and
// gives up as soon as it sees it.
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
