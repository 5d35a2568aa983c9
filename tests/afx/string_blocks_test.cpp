// Where CString's buffers live: small ones are carved one after the other
// from large chunks that a thread takes in turn, and a chunk goes when its
// last string does. These tests make many more strings than one chunk holds
// and free them in orders that keep chunks alive, empty them, and reuse the
// space of the string made last, checking every string's text all along,
// and hold the chunks to what they cost: carved up to their bound, and
// given back to the system once emptied.
#include "string_blocks.h"
#include "afxstr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// The text of string i: its number and a length that varies with it, some
// of them larger than a chunk's share of carved strings.
std::string TextOf(std::size_t i) {
    const std::size_t length = i % 97 == 0 ? 70'000 + i % 5 : 1 + (i * 37) % 300;
    std::string text = std::to_string(i) + ':';
    text.resize(length, static_cast<char>('a' + i % 26));
    return text;
}

// Enough strings for several chunks.
constexpr std::size_t kStrings = 30'000;

struct FreeOrder {
    const char* name;
    std::vector<std::size_t> (*order)(std::size_t count);
};

const FreeOrder kOrders[] = {
    {"as made",
     [](std::size_t n) {
         std::vector<std::size_t> order(n);
         std::iota(order.begin(), order.end(), 0);
         return order;
     }},
    {"last made first",
     [](std::size_t n) {
         std::vector<std::size_t> order(n);
         std::iota(order.rbegin(), order.rend(), 0);
         return order;
     }},
    {"every other, then the rest",
     [](std::size_t n) {
         std::vector<std::size_t> order;
         for (std::size_t i = 0; i < n; i += 2) order.push_back(i);
         for (std::size_t i = 1; i < n; i += 2) order.push_back(i);
         return order;
     }},
    {"shuffled",
     [](std::size_t n) {
         std::vector<std::size_t> order(n);
         std::iota(order.begin(), order.end(), 0);
         std::shuffle(order.begin(), order.end(), std::mt19937(7));
         return order;
     }},
};

void ExpectAllIntact(const std::vector<std::optional<CString>>& strings) {
    for (std::size_t i = 0; i < strings.size(); ++i) {
        if (!strings[i]) continue;
        ASSERT_EQ(strings[i]->View(), TextOf(i)) << "string " << i;
    }
}

TEST(AfxStringBlocks, StringsKeepTheirTextWhateverOrderTheOthersGoIn) {
    for (const FreeOrder& order : kOrders) {
        SCOPED_TRACE(order.name);
        std::vector<std::optional<CString>> strings(kStrings);
        for (std::size_t i = 0; i < kStrings; ++i) strings[i].emplace(TextOf(i).c_str());
        ExpectAllIntact(strings);
        const std::vector<std::size_t> freeing = order.order(kStrings);
        for (std::size_t k = 0; k < freeing.size(); ++k) {
            strings[freeing[k]].reset();
            // A new string now and then takes space that was freed (the
            // space of the string made last, or a chunk given back).
            if (k % 3 == 0) {
                const std::size_t again = freeing[k];
                strings[again].emplace(TextOf(again).c_str());
            }
            if (k % 5000 == 0) ExpectAllIntact(strings);
        }
        ExpectAllIntact(strings);
    }
}

TEST(AfxStringBlocks, ATemporaryMadeAndDroppedInTurnLeavesTheOthersAlone) {
    // The pattern of a loop that formats a text, uses it and drops it, with
    // strings that stay made in between.
    std::vector<CString> kept;
    for (std::size_t i = 0; i < 5000; ++i) {
        CString temporary(TextOf(i + 1).c_str());
        kept.emplace_back(TextOf(i).c_str());
        CString another(TextOf(i + 2).c_str());
        ASSERT_EQ(temporary.View(), TextOf(i + 1));
        ASSERT_EQ(another.View(), TextOf(i + 2));
    }
    for (std::size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(kept[i].View(), TextOf(i)) << i;
}

TEST(AfxStringBlocks, AStringMayBeFreedOnAnotherThreadThanTheOneThatMadeIt) {
    std::vector<std::optional<CString>> madeElsewhere(kStrings / 3);
    std::thread maker([&] {
        for (std::size_t i = 0; i < madeElsewhere.size(); ++i) madeElsewhere[i].emplace(TextOf(i).c_str());
    });
    maker.join();  // the maker's chunks outlive it while its strings do
    ExpectAllIntact(madeElsewhere);

    std::vector<std::optional<CString>> madeHere(kStrings / 3);
    for (std::size_t i = 0; i < madeHere.size(); ++i) madeHere[i].emplace(TextOf(i).c_str());
    // Both threads free and make strings at once, each in the other's chunks.
    std::thread freer([&] {
        for (std::size_t i = 0; i < madeHere.size(); i += 2) madeHere[i].reset();
    });
    for (std::size_t i = 0; i < madeElsewhere.size(); i += 2) {
        madeElsewhere[i].reset();
        madeElsewhere[i].emplace(TextOf(i).c_str());
    }
    freer.join();
    ExpectAllIntact(madeElsewhere);
    ExpectAllIntact(madeHere);
}

// The bound of what is carved: a block of exactly the largest carved size
// comes from the thread's chunk, right after the block before it, and so
// does the block after it; one byte more comes from elsewhere. Each is
// written whole and freed.
TEST(AfxStringBlocks, BlocksUpToTheLargestCarvedSizeAreCarvedOneAfterTheOther) {
    std::thread fresh([] {  // a thread of its own: its first block starts a chunk
        constexpr std::size_t kSmall = 16;
        char* const first = static_cast<char*>(afx::AllocateStringBlock(kSmall));
        ASSERT_NE(first, nullptr);
        if (afx::MappedStringChunks() == 0) {
            afx::FreeStringBlock(first, kSmall);
            GTEST_SKIP() << "every buffer comes from malloc in this build";
        }
        const std::size_t sizes[] = {afx::kLargestCarvedStringBlock, afx::kLargestCarvedStringBlock + 1};
        std::vector<char*> blocks;
        for (const std::size_t size : sizes) {
            blocks.push_back(static_cast<char*>(afx::AllocateStringBlock(size)));
            ASSERT_NE(blocks.back(), nullptr);
            std::memset(blocks.back(), 'x', size);
        }
        char* const after = static_cast<char*>(afx::AllocateStringBlock(kSmall));
        EXPECT_EQ(blocks[0], first + kSmall) << "the largest carved size is carved";
        EXPECT_EQ(after, blocks[0] + afx::kLargestCarvedStringBlock) << "one byte more is not";
        for (std::size_t i = 0; i < blocks.size(); ++i) afx::FreeStringBlock(blocks[i], sizes[i]);
        afx::FreeStringBlock(after, kSmall);
        afx::FreeStringBlock(first, kSmall);
    });
    fresh.join();
}

// A thread's chunks go back to the system once their strings are gone and
// the thread carves from them no more: those it moved on from, and its last
// one when it ends, whether its strings go before it ends, on it or on
// another thread while it still carves, or after it ended. One chunk is kept
// for the next thread. Round after round, nothing more stays mapped.
TEST(AfxStringBlocks, ChunksEmptiedGoBackToTheSystem) {
    enum class Freed { ByTheMaker, ElsewhereWhileTheMakerRuns, AfterTheMakerEnds };
    const std::size_t before = afx::MappedStringChunks();
    for (const Freed freed : {Freed::ByTheMaker, Freed::ElsewhereWhileTheMakerRuns, Freed::AfterTheMakerEnds,
                              Freed::ByTheMaker, Freed::ElsewhereWhileTheMakerRuns}) {
        SCOPED_TRACE(static_cast<int>(freed));
        std::vector<std::optional<CString>> strings(kStrings);
        std::size_t mappedWhileMade = 0;
        const auto freeAll = [&] {
            for (std::optional<CString>& string : strings) string.reset();
        };
        std::thread maker([&] {
            for (std::size_t i = 0; i < kStrings; ++i) strings[i].emplace(TextOf(i).c_str());
            mappedWhileMade = afx::MappedStringChunks();
            if (freed == Freed::ByTheMaker) freeAll();
            if (freed == Freed::ElsewhereWhileTheMakerRuns) {
                std::thread(freeAll).join();       // its current chunk among them
                CString after(TextOf(0).c_str());  // carved on, then the thread ends
                EXPECT_EQ(after.View(), TextOf(0));
            }
        });
        maker.join();
        freeAll();
        if (before == 0 && mappedWhileMade == 0) GTEST_SKIP() << "every buffer comes from malloc in this build";
        EXPECT_GE(mappedWhileMade, before + 3) << "the strings fill several chunks";
        EXPECT_LE(afx::MappedStringChunks(), before + 1);
    }
}

}  // namespace
