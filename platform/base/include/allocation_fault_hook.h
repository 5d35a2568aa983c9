// The one way for a test to make the platform's own allocators fail.
//
// The allocators that take memory from the C library or the system instead
// of from operator new (task memory, CString's buffers, CList's blocks, the
// history store reader's mapped blocks) ask AllocationShouldFail() first and,
// when it says yes, fail as they do when memory is out. Only a test sets the
// hook (tests/support/allocation_faults); in every other run it stays null
// and the question is one relaxed load.
#pragma once

#include <atomic>

namespace base {

using AllocationFaultHook = bool (*)() noexcept;

inline std::atomic<AllocationFaultHook> g_allocationFaultHook{nullptr};

inline bool AllocationShouldFail() noexcept {
    const AllocationFaultHook hook = g_allocationFaultHook.load(std::memory_order_relaxed);
    return hook != nullptr && hook();
}

}  // namespace base
