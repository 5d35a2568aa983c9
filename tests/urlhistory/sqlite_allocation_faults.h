// SQLite's memory methods, wrapped so that the fault injector
// (tests/support/allocation_faults.h) fails SQLite's allocations too. The
// wrapper is installed by a static initialiser of this library's object,
// which every executable that links it contains.
#pragma once

#include <cstddef>

namespace sqlite_allocation_faults {

// Whether the wrapper is SQLite's allocator (it always is once main runs).
bool Installed() noexcept;

// How many of SQLite's allocations the injector has failed so far.
std::size_t FailedAllocations() noexcept;

}  // namespace sqlite_allocation_faults
