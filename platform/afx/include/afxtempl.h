// CList: a doubly linked list whose nodes come from blocks allocated a block
// at a time. Elements keep their insertion order; destroying the list
// destroys every element from head to tail, then frees the blocks.
#pragma once

#include "afx.h"

#include <cstddef>
#include <new>
#include <stdexcept>

struct __POSITION {};
using POSITION = __POSITION*;

// One allocation holding room for a block of list nodes; blocks are chained
// and freed together.
struct CPlex {
    CPlex* pNext;

    void* data() noexcept { return this + 1; }
    static CPlex* Create(CPlex*& pHead, std::size_t nMax, std::size_t cbElement);
    void FreeDataChain() noexcept;
};

template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
protected:
    struct CNode {
        CNode* pNext;
        CNode* pPrev;
        TYPE data;
    };

public:
    explicit CList(int nBlockSize = 10) : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 10) {}
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;
    ~CList() override { RemoveAll(); }

    int GetCount() const noexcept { return m_nCount; }
    BOOL IsEmpty() const noexcept { return m_nCount == 0; }

    TYPE& GetHead() { return Checked(m_pNodeHead)->data; }
    const TYPE& GetHead() const { return Checked(m_pNodeHead)->data; }
    TYPE& GetTail() { return Checked(m_pNodeTail)->data; }
    const TYPE& GetTail() const { return Checked(m_pNodeTail)->data; }

    // Appends a copy: the element is default-constructed in its node, then
    // assigned from newElement.
    POSITION AddTail(ARG_TYPE newElement) {
        CNode* node = NewNode(m_pNodeTail, nullptr);
        node->data = newElement;
        if (m_pNodeTail != nullptr) {
            m_pNodeTail->pNext = node;
        } else {
            m_pNodeHead = node;
        }
        m_pNodeTail = node;
        return reinterpret_cast<POSITION>(node);
    }

    POSITION GetHeadPosition() const noexcept { return reinterpret_cast<POSITION>(m_pNodeHead); }
    POSITION GetTailPosition() const noexcept { return reinterpret_cast<POSITION>(m_pNodeTail); }

    // The element at rPosition; rPosition moves on to the next one (NULL after the tail).
    TYPE& GetNext(POSITION& rPosition) {
        CNode* node = Checked(reinterpret_cast<CNode*>(rPosition));
        rPosition = reinterpret_cast<POSITION>(node->pNext);
        return node->data;
    }
    const TYPE& GetNext(POSITION& rPosition) const {
        const CNode* node = Checked(reinterpret_cast<CNode*>(rPosition));
        rPosition = reinterpret_cast<POSITION>(node->pNext);
        return node->data;
    }
    TYPE& GetAt(POSITION position) { return Checked(reinterpret_cast<CNode*>(position))->data; }

    // Destroys every element from head to tail, then frees all blocks.
    void RemoveAll() noexcept {
        for (CNode* node = m_pNodeHead; node != nullptr; node = node->pNext) node->data.~TYPE();
        m_nCount = 0;
        m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
        if (m_pBlocks != nullptr) m_pBlocks->FreeDataChain();
        m_pBlocks = nullptr;
    }

private:
    template <class Node>
    static Node* Checked(Node* node) {
        if (node == nullptr) throw std::out_of_range("CList: no element at this position");
        return node;
    }

    CNode* NewNode(CNode* pPrev, CNode* pNext) {
        if (m_pNodeFree == nullptr) {
            // A new block: chain its nodes into the free list.
            CPlex* block = CPlex::Create(m_pBlocks, static_cast<std::size_t>(m_nBlockSize), sizeof(CNode));
            auto* nodes = static_cast<CNode*>(block->data());
            for (int i = m_nBlockSize - 1; i >= 0; --i) {
                nodes[i].pNext = m_pNodeFree;
                m_pNodeFree = &nodes[i];
            }
        }
        CNode* node = m_pNodeFree;
        CNode* nextFree = node->pNext;
        ::new (static_cast<void*>(&node->data)) TYPE();  // may throw: the node stays free
        m_pNodeFree = nextFree;
        node->pPrev = pPrev;
        node->pNext = pNext;
        ++m_nCount;
        return node;
    }

    CNode* m_pNodeHead = nullptr;
    CNode* m_pNodeTail = nullptr;
    int m_nCount = 0;
    CNode* m_pNodeFree = nullptr;
    CPlex* m_pBlocks = nullptr;
    int m_nBlockSize;
};
