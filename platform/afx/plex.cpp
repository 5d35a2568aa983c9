/*
 * Allocates blocks that are each pushed onto the front of a singly linked chain and later freed
 * together.
 */
#include "afxtempl.h"

#include "allocation_fault_hook.h"

#include <cstdlib>

CPlex* CPlex::Create(CPlex*& pHead, std::size_t nMax, std::size_t cbElement) {
    void* raw = base::AllocationShouldFail() ? nullptr : std::malloc(sizeof(CPlex) + nMax * cbElement);
    if (raw == nullptr) throw std::bad_alloc();
    auto* block = static_cast<CPlex*>(raw);
    block->pNext = pHead;
    pHead = block;
    return block;
}

void CPlex::FreeDataChain() noexcept {
    CPlex* block = this;
    while (block != nullptr) {
        // Read before the free, because the link lives inside the block.
        CPlex* next = block->pNext;
        std::free(block);
        block = next;
    }
}
