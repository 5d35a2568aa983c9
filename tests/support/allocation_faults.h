// Allocation failure, made to happen in a test: a scope in which the nth
// allocation from now fails, and a loop that makes each allocation of an
// operation fail in turn, so that a test sees the operation fail cleanly at
// every point where it allocates.
//
// Counted are the C++ allocations (every form of operator new: this library
// replaces them, in any executable that links it) and the platform's own
// allocators, which ask base::AllocationShouldFail(). A failing operator new
// throws std::bad_alloc and its nothrow forms return nullptr; the platform's
// allocators fail as each does when memory is out. There is one count for
// the whole process: with several threads at work, the nth allocation is
// whichever comes nth.
#pragma once

#include <cstddef>

namespace allocation_faults {

// While it exists, `after` more allocations succeed and the next one fails;
// with AndAllAfter, so does every one after that (memory stays out), else
// the later ones succeed again. One at a time.
class FailAllocations {
public:
    enum Extent { OnlyThatOne, AndAllAfter };
    explicit FailAllocations(std::size_t after, Extent extent = OnlyThatOne) noexcept;
    ~FailAllocations();
    FailAllocations(const FailAllocations&) = delete;
    FailAllocations& operator=(const FailAllocations&) = delete;

    // Whether an allocation has failed yet.
    bool Injected() const noexcept;
};

// The blocks that operator new has handed out and operator delete has not
// taken back yet: a run that leaks leaves more than it found.
std::size_t LiveBlocks() noexcept;

// One run of ForEachAllocationFailure: which allocation fails, and whether
// the operation came to it.
class FailingRun {
public:
    FailingRun(std::size_t point, FailAllocations::Extent extent) noexcept : m_point(point), m_extent(extent) {}

    // Runs operation with the allocation `Point()` from its start failing.
    template <typename Operation>
    void Run(Operation&& operation) {
        const FailAllocations fail(m_point, m_extent);
        operation();
        m_failed = fail.Injected();
    }
    bool Failed() const noexcept { return m_failed; }
    std::size_t Point() const noexcept { return m_point; }

private:
    std::size_t m_point;
    FailAllocations::Extent m_extent;
    bool m_failed = false;
};

// Calls attempt(run) with the operation's first allocation failing, then its
// second, and so on. attempt sets up what the operation needs, runs it with
// run.Run(...) and then checks the outcome: a clean failure when
// run.Failed(), the operation's whole effect otherwise. Ends after the first
// run in which nothing failed (the operation made fewer allocations than the
// point), and returns how many allocations failed in turn.
template <typename Attempt>
std::size_t ForEachAllocationFailure(Attempt&& attempt, FailAllocations::Extent extent = FailAllocations::OnlyThatOne) {
    for (std::size_t point = 0;; ++point) {
        FailingRun run(point, extent);
        attempt(run);
        if (!run.Failed()) return point;
    }
}

}  // namespace allocation_faults
