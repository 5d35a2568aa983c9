#include "allocation_faults.h"

#include "allocation_fault_hook.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace allocation_faults {

namespace {

// How many allocations go through before the one that fails; negative when
// none is to fail.
std::atomic<std::int64_t> g_allowed{-1};
std::atomic<bool> g_keepFailing{false};
std::atomic<bool> g_injected{false};
std::atomic<std::size_t> g_liveBlocks{0};

bool ShouldFail() noexcept {
    std::int64_t allowed = g_allowed.load(std::memory_order_relaxed);
    while (allowed >= 0) {
        const std::int64_t next = allowed > 0 ? allowed - 1 : g_keepFailing.load(std::memory_order_relaxed) ? 0 : -1;
        if (g_allowed.compare_exchange_weak(allowed, next, std::memory_order_relaxed)) {
            if (allowed > 0) return false;
            g_injected.store(true, std::memory_order_relaxed);
            return true;
        }
    }
    return false;
}

}  // namespace

FailAllocations::FailAllocations(std::size_t after, Extent extent) noexcept {
    g_injected.store(false, std::memory_order_relaxed);
    g_keepFailing.store(extent == AndAllAfter, std::memory_order_relaxed);
    g_allowed.store(static_cast<std::int64_t>(after), std::memory_order_relaxed);
    base::g_allocationFaultHook.store(&ShouldFail, std::memory_order_relaxed);
}

FailAllocations::~FailAllocations() {
    base::g_allocationFaultHook.store(nullptr, std::memory_order_relaxed);
    g_allowed.store(-1, std::memory_order_relaxed);
}

bool FailAllocations::Injected() const noexcept {
    return g_injected.load(std::memory_order_relaxed);
}

std::size_t LiveBlocks() noexcept {
    return g_liveBlocks.load(std::memory_order_relaxed);
}

namespace {

// The blocks come from the C library, so that every form of operator new
// and operator delete here agrees with every other, and the address
// sanitizer, which watches malloc and free, still checks every block.
void* Obtain(std::size_t size, std::size_t alignment) noexcept {
    if (size == 0) size = 1;  // each allocation has an address of its own
    void* block = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        block = std::malloc(size);
    } else if (posix_memalign(&block, alignment, size) != 0) {
        block = nullptr;
    }
    if (block != nullptr) g_liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

// As the library's operator new: when memory is out, the new-handler may
// free some and have it tried again; without one, std::bad_alloc. A failure
// injected is final.
void* Allocate(std::size_t size, std::size_t alignment) {
    if (ShouldFail()) throw std::bad_alloc();
    for (;;) {
        if (void* block = Obtain(size, alignment)) return block;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

// The nothrow forms: the same, with nullptr for std::bad_alloc.
void* AllocateOrNull(std::size_t size, std::size_t alignment) noexcept {
    try {
        return Allocate(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void Free(void* block) noexcept {
    if (block == nullptr) return;
    g_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

std::size_t Alignment(std::align_val_t alignment) noexcept {
    return static_cast<std::size_t>(alignment);
}

}  // namespace

}  // namespace allocation_faults

// ---- The replaced operator new and operator delete, every form ------------

using allocation_faults::Alignment;
using allocation_faults::Allocate;
using allocation_faults::AllocateOrNull;
using allocation_faults::kPlain;

void* operator new(std::size_t size) {
    return Allocate(size, kPlain);
}
void* operator new[](std::size_t size) {
    return Allocate(size, kPlain);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return Allocate(size, Alignment(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return Allocate(size, Alignment(alignment));
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size, kPlain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size, kPlain);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size, Alignment(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size, Alignment(alignment));
}

void operator delete(void* block) noexcept {
    allocation_faults::Free(block);
}
void operator delete[](void* block) noexcept {
    allocation_faults::Free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    allocation_faults::Free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    allocation_faults::Free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    allocation_faults::Free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    allocation_faults::Free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    allocation_faults::Free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    allocation_faults::Free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    allocation_faults::Free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    allocation_faults::Free(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    allocation_faults::Free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    allocation_faults::Free(block);
}
