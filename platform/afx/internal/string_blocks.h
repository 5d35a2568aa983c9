// Where CString's buffers live.
//
// A history of a million entries is two million strings made one after the
// other and later read and freed in the same order. Taken from the C
// library's allocator each lands wherever a block of its size is free, so
// reading them back in order is a cache miss per string. Here a thread
// carves the small ones, one after the other, out of large chunks of its
// own; reading and freeing them in order then walks memory front to back.
// A chunk counts the buffers still in it and is given back when the last of
// them goes (one chunk that went is kept for the next thread that needs
// one, so a run of short-lived strings does not ask the system for fresh
// memory each time). A buffer may be freed on any thread.
//
// Buffers larger than a chunk's share, and every buffer in the sanitizer
// builds (whose allocator guards each block on its own), come from malloc.
#pragma once

#include <cstddef>

namespace afx {

// The largest block carved from a chunk (a sixteenth of one, so that no
// chunk is mostly one string); a larger one comes from malloc.
inline constexpr std::size_t kLargestCarvedStringBlock = std::size_t{1} << 16;

// A block of `bytes` bytes aligned for the buffer's header, or nullptr when
// memory is out.
void* AllocateStringBlock(std::size_t bytes) noexcept;
// Frees a block of AllocateStringBlock; `bytes` is the size it was asked for.
void FreeStringBlock(void* block, std::size_t bytes) noexcept;

// The chunks mapped from the system now, the one kept for the next thread
// included (always 0 where every buffer comes from malloc): a chunk whose
// strings are all gone, and that no thread carves from, is given back.
std::size_t MappedStringChunks() noexcept;

}  // namespace afx
