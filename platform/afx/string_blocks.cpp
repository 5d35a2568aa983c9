#include "string_blocks.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define AFX_STRING_CHUNKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AFX_STRING_CHUNKS 0
#endif
#endif
#ifndef AFX_STRING_CHUNKS
#define AFX_STRING_CHUNKS 1
#endif

namespace afx {

#if AFX_STRING_CHUNKS

namespace {

// A chunk is aligned to its size, so a buffer finds its chunk's header by
// masking its address.
constexpr std::size_t kChunkSize = std::size_t{1} << 20;
constexpr std::size_t kLargestCarved = kLargestCarvedStringBlock;
static_assert(kLargestCarved <= kChunkSize / 16);
constexpr std::size_t kAlign = alignof(std::max_align_t) < 8 ? alignof(std::max_align_t) : 8;

struct Chunk {
    // The buffers carved from it and not yet freed, plus one while it is a
    // thread's current chunk.
    std::atomic<std::size_t> live{1};
};
constexpr std::size_t kFirstOffset = (sizeof(Chunk) + kAlign - 1) / kAlign * kAlign;

std::size_t Rounded(std::size_t bytes) noexcept {
    return (bytes + kAlign - 1) / kAlign * kAlign;
}

Chunk* ChunkOf(void* block) noexcept {
    return reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(block) & ~(kChunkSize - 1));
}

// The chunk last given back, kept for the next one asked for.
std::atomic<Chunk*> g_spareChunk{nullptr};
std::atomic<std::size_t> g_mappedChunks{0};

Chunk* NewChunk() noexcept {
    if (Chunk* spare = g_spareChunk.exchange(nullptr, std::memory_order_acquire)) {
        spare->live.store(1, std::memory_order_relaxed);
        return spare;
    }
    // Mapped on their own, twice the size and trimmed to an aligned chunk, so
    // that a chunk given back is memory given back to the system.
    void* mapped = mmap(nullptr, 2 * kChunkSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kChunkSize - 1) & ~(kChunkSize - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    if (const std::uintptr_t end = start + 2 * kChunkSize; end > aligned + kChunkSize)
        munmap(reinterpret_cast<void*>(aligned + kChunkSize), end - aligned - kChunkSize);
    g_mappedChunks.fetch_add(1, std::memory_order_relaxed);
    return new (reinterpret_cast<void*>(aligned)) Chunk;
}

void Unref(Chunk* chunk) noexcept {
    if (chunk->live.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    Chunk* expected = nullptr;
    if (!g_spareChunk.compare_exchange_strong(expected, chunk, std::memory_order_release)) {
        chunk->~Chunk();
        munmap(chunk, kChunkSize);
        g_mappedChunks.fetch_sub(1, std::memory_order_relaxed);
    }
}

// The chunk a thread carves from, and where its free space starts. Plain
// data, so that reaching it costs no check of whether it was made yet, and
// it stays valid to the thread's very end, for strings freed at its exit.
struct CurrentChunk {
    Chunk* chunk;
    char* next;
    char* end;
};
thread_local CurrentChunk t_current{};

// Gives the thread's current chunk back when the thread ends; made when the
// thread takes its first chunk.
struct CurrentChunkRelease {
    ~CurrentChunkRelease() {
        if (Chunk* chunk = t_current.chunk) {
            t_current = CurrentChunk{};
            Unref(chunk);
        }
    }
};

void TakeChunk(CurrentChunk& current, Chunk* fresh) noexcept {
    thread_local CurrentChunkRelease release;
    (void)release;
    if (current.chunk != nullptr) Unref(current.chunk);
    current.chunk = fresh;
    current.next = reinterpret_cast<char*>(fresh) + kFirstOffset;
    current.end = reinterpret_cast<char*>(fresh) + kChunkSize;
}

}  // namespace

void* AllocateStringBlock(std::size_t bytes) noexcept {
    if (bytes > kLargestCarved) return std::malloc(bytes);
    const std::size_t size = Rounded(bytes);
    CurrentChunk& current = t_current;
    if (current.chunk == nullptr || static_cast<std::size_t>(current.end - current.next) < size) {
        Chunk* fresh = NewChunk();
        if (fresh == nullptr) return nullptr;
        TakeChunk(current, fresh);
    }
    void* block = current.next;
    current.next += size;
    current.chunk->live.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void FreeStringBlock(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (bytes > kLargestCarved) {
        std::free(block);
        return;
    }
    Chunk* chunk = ChunkOf(block);
    // The block carved last on this thread is carved again by the next
    // string, as a temporary made and dropped in turn is.
    CurrentChunk& current = t_current;
    if (chunk == current.chunk && static_cast<char*>(block) + Rounded(bytes) == current.next)
        current.next = static_cast<char*>(block);
    Unref(chunk);
}

std::size_t MappedStringChunks() noexcept {
    return g_mappedChunks.load(std::memory_order_relaxed);
}

#else

void* AllocateStringBlock(std::size_t bytes) noexcept {
    return std::malloc(bytes);
}

void FreeStringBlock(void* block, std::size_t) noexcept {
    std::free(block);
}

std::size_t MappedStringChunks() noexcept {
    return 0;
}

#endif

}  // namespace afx
