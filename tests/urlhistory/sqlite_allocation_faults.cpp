// SQLite's own allocations under the tests' fault injector: while the
// process starts, before SQLite initialises, its memory methods are wrapped
// in ones that ask base::AllocationShouldFail() first, as the platform's own
// allocators do, and else go on to SQLite's default methods. A test that
// fails the nth allocation then reaches SQLite's failure paths as well.
//
// SQLite takes its configuration only before sqlite3_initialize; the
// platform sets SQLITE_CONFIG_MEMSTATUS from a static initialiser too
// (sqlite_limits.cpp). The two settings are independent and neither call
// initialises SQLite, so their order does not matter; a wrapper that came
// too late would leave SQLite's memory unfailable, and ends the process.
#include "sqlite_allocation_faults.h"

#include "allocation_fault_hook.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace sqlite_allocation_faults {

namespace {

sqlite3_mem_methods g_default{};
std::atomic<std::size_t> g_failed{0};

void* Malloc(int size) {
    if (base::AllocationShouldFail()) {
        g_failed.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    return g_default.xMalloc(size);
}

// A failed realloc leaves the old block as it was, as SQLite expects.
void* Realloc(void* block, int size) {
    if (base::AllocationShouldFail()) {
        g_failed.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    return g_default.xRealloc(block, size);
}

void Free(void* block) {
    g_default.xFree(block);
}
int Size(void* block) {
    return g_default.xSize(block);
}
int Roundup(int size) {
    return g_default.xRoundup(size);
}
int Init(void* data) {
    return g_default.xInit(data);
}
void Shutdown(void* data) {
    g_default.xShutdown(data);
}

bool Install() {
    const bool saved = sqlite3_config(SQLITE_CONFIG_GETMALLOC, &g_default) == SQLITE_OK;
    sqlite3_mem_methods wrapped = g_default;
    wrapped.xMalloc = &Malloc;
    wrapped.xRealloc = &Realloc;
    wrapped.xFree = &Free;
    wrapped.xSize = &Size;
    wrapped.xRoundup = &Roundup;
    wrapped.xInit = &Init;
    wrapped.xShutdown = &Shutdown;
    if (!saved || sqlite3_config(SQLITE_CONFIG_MALLOC, &wrapped) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite_allocation_faults: SQLite was initialised before its allocator was wrapped\n");
        std::abort();
    }
    return true;
}

const bool g_installed = Install();

}  // namespace

bool Installed() noexcept {
    return g_installed;
}

std::size_t FailedAllocations() noexcept {
    return g_failed.load(std::memory_order_relaxed);
}

}  // namespace sqlite_allocation_faults
