// The URL history service when memory runs out. Each allocation of the
// class factory, of EnumUrls (the private copies of the stores, the threads
// that read them and SQLite's own memory, see sqlite_allocation_faults.h)
// and of the enumerator's records is made to fail in turn. The call then
// answers E_OUTOFMEMORY and hands out nothing, saying so on stderr, or a
// store read on another thread is dropped with its line on stderr, as any
// store that cannot be read on is (E_FAIL when that leaves none); no copy is
// left behind, no memory is kept, and the service and the enumerator go on
// working.
#include "allocation_faults.h"
#include "com_testing.h"
#include "history_fixture.h"
#include "sqlite_allocation_faults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace {

using allocation_faults::FailAllocations;
using allocation_faults::FailingRun;
using allocation_faults::ForEachAllocationFailure;
using allocation_faults::LiveBlocks;
using fixture::Browser;
using fixture::Record;

constexpr fixture::UnixMicros kT = 1'700'000'000'000'000;
constexpr fixture::UnixMicros kSecond = 1'000'000;  // qutebrowser keeps whole seconds

// The stores of the scratch home, each with records of its own host: one
// of each way of reading a store (along an index on the time, through
// SQLite's sorter, read whole and sorted in memory). Konqueror's history is
// not among them: it is read with QtCore, and Qt does not recover from a
// failed allocation (one inside the constructor of the stream's buffer, a
// QObject, crashes in Qt's own clean-up).
struct Store {
    Browser browser;
    const char* file;  // in the home folder
    const char* host;
    int records;
    int firstSecond;  // the records' seconds go first, first + 3, first + 6, ...
};
const Store kStores[] = {
    {Browser::Chromium, ".config/chromium/Default/History", "chromium.example", 3, 0},
    {Browser::Firefox, ".mozilla/firefox/p.default/places.sqlite", "firefox.example", 3, 1},
    {Browser::Qutebrowser, ".local/share/qutebrowser/history.sqlite", "qutebrowser.example", 2, 2},
};

const Store* StoreOf(const Record& record) {
    for (const Store& store : kStores) {
        if (fixture::Utf8(record.url).find(store.host) != std::string::npos) return &store;
    }
    return nullptr;
}

// The store at path has its line on stderr, saying that memory ran out.
bool SaidOutOfMemory(const std::vector<std::string>& lines, const std::string& path) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(path) != std::string::npos && line.find("out of memory") != std::string::npos;
    });
}

// Task memory handed out and not freed yet; it takes no memory itself.
class TaskMemCount final : public com::TaskMemObserver {
public:
    TaskMemCount() : m_previous(com::SetTaskMemObserver(this)) {}
    ~TaskMemCount() override { com::SetTaskMemObserver(m_previous); }
    TaskMemCount(const TaskMemCount&) = delete;
    TaskMemCount& operator=(const TaskMemCount&) = delete;
    void OnAlloc(void*, std::size_t) override { ++m_live; }
    void OnFree(void*) override { --m_live; }
    long Live() const { return m_live; }

private:
    std::atomic<long> m_live{0};
    com::TaskMemObserver* m_previous;
};

// What the caller of an enumerator got: the records of the calls that
// succeeded, in order, and the answers of those that failed. Room for
// them is made beforehand, so that taking them allocates nothing.
struct Delivered {
    Delivered() {
        records.reserve(64);
        failures.reserve(64);
    }
    std::vector<STATURL> records;
    std::vector<HRESULT> failures;
};

// Calls Next(celt) until the end, as a caller that tries again after a
// failure does; false when it gave up after a few failures in a row.
bool ReadToTheEnd(IEnumSTATURL* records, ULONG celt, Delivered& out) {
    for (int failuresInARow = 0; failuresInARow < 3;) {
        STATURL got[3]{};
        ULONG fetched = 0;
        const HRESULT hr = records->Next(celt, got, &fetched);
        if (FAILED(hr)) {
            out.failures.push_back(hr);
            ++failuresInARow;
            continue;
        }
        failuresInARow = 0;
        out.records.insert(out.records.end(), got, got + fetched);
        if (hr == S_FALSE) return true;
    }
    return false;
}

// The records, their strings freed.
std::vector<Record> Take(std::vector<STATURL>& statUrls) {
    std::vector<Record> records;
    for (const STATURL& s : statUrls) {
        records.push_back({s.pwcsUrl, s.pwcsTitle, FileTimeToUInt64(s.ftLastVisited)});
        CoTaskMemFree(s.pwcsUrl);
        CoTaskMemFree(s.pwcsTitle);
    }
    statUrls.clear();
    return records;
}

class UrlhistoryAllocationFailure : public testing::Test {
protected:
    void SetUp() override {
        fixture::WriteFile(m_scratch.InHome(".mozilla/firefox/profiles.ini"),
                           "[Profile0]\nName=p\nIsRelative=1\nPath=p.default\n");
        for (const Store& store : kStores) {
            std::vector<fixture::Row> rows;
            for (int i = 0; i < store.records; ++i) {
                const std::string number = std::to_string(i + 1);
                rows.push_back({i + 1, std::string("https://") + store.host + "/" + number, "title " + number,
                                kT + (store.firstSecond + 3 * i) * kSecond});
            }
            fixture::WriteStore(store.browser, m_scratch.InHome(store.file), rows);
        }
        // Read once whole, which also makes whatever the service keeps for
        // good, so that a run that keeps more than it found has leaked.
        m_all = fixture::EnumerateHistory().records;
        ASSERT_EQ(m_all.size(), 8u);
        fixture::OpenService(&m_history);
    }
    void TearDown() override { fixture::CloseService(m_history); }

    // The records of a store that could not be read on are a part of its
    // records from the first, and the store has its line on stderr; those
    // of the other stores are all there, in the order of the whole history.
    void ExpectWholeStoresOrTheirBeginnings(const std::vector<Record>& delivered,
                                            const std::vector<std::string>& lines) const {
        EXPECT_TRUE(std::includes(m_all.begin(), m_all.end(), delivered.begin(), delivered.end(),
                                  [](const Record& a, const Record& b) { return a.lastVisited < b.lastVisited; }))
            << "out of order or not in the history";
        for (const Store& store : kStores) {
            std::vector<Record> got, all;
            for (const Record& r : delivered)
                if (StoreOf(r) == &store) got.push_back(r);
            for (const Record& r : m_all)
                if (StoreOf(r) == &store) all.push_back(r);
            ASSERT_LE(got.size(), all.size()) << store.file;
            EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin())) << store.file;
            if (got.size() == all.size()) continue;
            EXPECT_TRUE(SaidOutOfMemory(lines, m_scratch.InHome(store.file)))
                << store.file << " is short of records and said nothing";
        }
    }

    // The whole read, from EnumUrls to the enumerator's release, as
    // CollectHistory does it, with each of its allocations failing in turn.
    void ExpectEachFailureClean(FailAllocations::Extent extent) {
        const TaskMemCount taskMemory;
        const std::size_t sqliteFailuresBefore = sqlite_allocation_faults::FailedAllocations();
        const std::size_t points = ForEachAllocationFailure(
            [&](FailingRun& run) {
                SCOPED_TRACE(run.Point());
                fixture::StderrCapture stderrLines;
                Delivered delivered;
                IEnumSTATURL* records = nullptr;
                HRESULT hr = E_UNEXPECTED;
                bool reachedTheEnd = false;
                ULONG left = 0;
                const std::size_t blocks = LiveBlocks();
                run.Run([&] {
                    hr = m_history->EnumUrls(&records);
                    if (records == nullptr) return;
                    reachedTheEnd = ReadToTheEnd(records, 1, delivered);
                    left = records->Release();
                });
                ExpectNoCopyLeft();  // first: the copies' removal gives back its memory as it ends
                EXPECT_EQ(LiveBlocks(), blocks);
                const std::vector<std::string> lines = stderrLines.Lines();
                const std::vector<Record> got = Take(delivered.records);
                EXPECT_EQ(taskMemory.Live(), 0);
                for (HRESULT failure : delivered.failures) EXPECT_EQ(failure, E_OUTOFMEMORY);
                if (FAILED(hr)) {
                    EXPECT_EQ(records, nullptr);
                    ASSERT_FALSE(lines.empty());
                    if (hr == E_FAIL) {
                        // Each store's reading ran out of memory: each was dropped and said so.
                        for (const Store& store : kStores)
                            EXPECT_TRUE(SaidOutOfMemory(lines, m_scratch.InHome(store.file))) << store.file;
                        return;
                    }
                    // No history at all: the last line says why.
                    EXPECT_EQ(hr, E_OUTOFMEMORY);
                    EXPECT_NE(lines.back().find(": cannot read the history: out of memory"), std::string::npos)
                        << lines.back();
                    return;
                }
                EXPECT_EQ(left, 0u);
                if (!run.Failed()) {
                    EXPECT_EQ(got, m_all);
                    EXPECT_EQ(lines, std::vector<std::string>{});
                }
                if (reachedTheEnd) ExpectWholeStoresOrTheirBeginnings(got, lines);
            },
            extent);
        EXPECT_GE(points, 1u);
        EXPECT_GT(sqlite_allocation_faults::FailedAllocations(), sqliteFailuresBefore)
            << "SQLite's memory never ran out";
        // The service is as good as new.
        EXPECT_EQ(fixture::EnumerateHistory().records, m_all);
    }

    // No copy of a store is left in the service's temporary folder.
    void ExpectNoCopyLeft() const { EXPECT_EQ(fixture::LeftInTempDir(m_scratch), std::vector<std::string>{}); }

    fixture::ScratchHome m_scratch;
    IUrlHistoryStg2* m_history = nullptr;
    std::vector<Record> m_all;
};

TEST_F(UrlhistoryAllocationFailure, CreatingTheServiceFailsWithOutOfMemoryAndKeepsNothing) {
    const std::size_t points = ForEachAllocationFailure([&](FailingRun& run) {
        SCOPED_TRACE(run.Point());
        IUrlHistoryStg2* history = nullptr;
        HRESULT hr = E_UNEXPECTED;
        const std::size_t blocks = LiveBlocks();
        run.Run([&] {
            hr = CoCreateInstance(CLSID_CUrlHistory, nullptr, CLSCTX_INPROC_SERVER, IID_IUrlHistoryStg2,
                                  reinterpret_cast<void**>(&history));
        });
        if (FAILED(hr)) {
            EXPECT_TRUE(run.Failed());
            EXPECT_EQ(hr, E_OUTOFMEMORY);
            EXPECT_EQ(history, nullptr);
        } else {
            ASSERT_EQ(hr, S_OK);
            ASSERT_NE(history, nullptr);
            EXPECT_EQ(history->Release(), 0u);
        }
        EXPECT_EQ(LiveBlocks(), blocks);
    });
    EXPECT_GE(points, 1u);
}

// Memory that comes back after the failure.
TEST_F(UrlhistoryAllocationFailure, EnumUrlsFailsWithOutOfMemoryOrDropsAStoreAndLeavesNoCopy) {
    ExpectEachFailureClean(FailAllocations::OnlyThatOne);
}

// Memory that stays out from the failure on: every call from there fails,
// or ends early with the stores it could not read said on stderr, and the
// release still removes the copies and gives back all that was taken.
TEST_F(UrlhistoryAllocationFailure, WhenMemoryStaysOutEveryCallFailsCleanlyAndTheReleaseCleansUp) {
    ExpectEachFailureClean(FailAllocations::AndAllAfter);
}

// The enumerator's thread allocates here, and after Reset the thread of the
// store read whole and sorted, which let go of its records as they were
// handed on and reads the store again: a Next that cannot copy a record
// loses none, including those it had copied for the same call, and Reset
// starts over, a store whose second reading runs out of memory giving its
// first records and its line on stderr.
TEST_F(UrlhistoryAllocationFailure, NextThatCannotCopyARecordLosesNoneAndResetStartsOver) {
    const TaskMemCount taskMemory;
    const std::size_t points = ForEachAllocationFailure([&](FailingRun& run) {
        SCOPED_TRACE(run.Point());
        fixture::StderrCapture stderrLines;
        IEnumSTATURL* records = nullptr;
        ASSERT_EQ(m_history->EnumUrls(&records), S_OK);
        Delivered first, again;
        HRESULT reset = E_UNEXPECTED;
        run.Run([&] {
            ReadToTheEnd(records, 3, first);
            reset = records->Reset();
            ReadToTheEnd(records, 3, again);
        });
        EXPECT_EQ(records->Release(), 0u);
        ExpectNoCopyLeft();
        for (HRESULT failure : first.failures) EXPECT_EQ(failure, E_OUTOFMEMORY);
        for (HRESULT failure : again.failures) EXPECT_EQ(failure, E_OUTOFMEMORY);
        EXPECT_EQ(reset, S_OK);
        const std::vector<std::string> lines = stderrLines.Lines();
        EXPECT_EQ(Take(first.records), m_all);
        ExpectWholeStoresOrTheirBeginnings(Take(again.records), lines);
        EXPECT_EQ(taskMemory.Live(), 0);
    });
    EXPECT_GE(points, 1u);
}

// SQLite's own allocations fail, on the thread that reads the store, for
// each way of reading one. SQLite gets over some of them (a cache it does
// without); any other fails the store's reading, and the store is dropped,
// whole or after the records it had read, with its line on stderr. Nothing
// is kept, and the next read of the history is whole.
class UrlhistorySqliteAllocationFailure : public testing::TestWithParam<Store> {};

TEST_P(UrlhistorySqliteAllocationFailure, AStoreWhoseSqliteRunsOutOfMemoryIsDroppedCleanly) {
    ASSERT_TRUE(sqlite_allocation_faults::Installed());
    const Store& store = GetParam();
    const fixture::ScratchHome scratch;
    if (store.browser == Browser::Firefox)
        fixture::WriteFile(scratch.InHome(".mozilla/firefox/profiles.ini"),
                           "[Profile0]\nName=p\nIsRelative=1\nPath=p.default\n");
    const std::string path = scratch.InHome(store.file);
    std::vector<fixture::Row> rows;
    for (int i = 1; i <= 3; ++i)
        rows.push_back({i, std::string("https://") + store.host + "/" + std::to_string(i), "title", kT + i * kSecond});
    fixture::WriteStore(store.browser, path, rows);
    const std::vector<Record> all = fixture::EnumerateHistory().records;
    ASSERT_EQ(all.size(), 3u);

    IUrlHistoryStg2* history = nullptr;
    fixture::OpenService(&history);
    const TaskMemCount taskMemory;
    std::size_t inSqlite = 0, dropped = 0;
    ForEachAllocationFailure([&](FailingRun& run) {
        SCOPED_TRACE(run.Point());
        fixture::StderrCapture stderrLines;
        Delivered delivered;
        IEnumSTATURL* records = nullptr;
        HRESULT hr = E_UNEXPECTED;
        const std::size_t sqliteFailures = sqlite_allocation_faults::FailedAllocations();
        const std::size_t blocks = LiveBlocks();
        run.Run([&] {
            hr = history->EnumUrls(&records);
            if (records == nullptr) return;
            ReadToTheEnd(records, 1, delivered);
            EXPECT_EQ(records->Release(), 0u);
        });
        EXPECT_EQ(fixture::LeftInTempDir(scratch), std::vector<std::string>{});
        EXPECT_EQ(LiveBlocks(), blocks);
        const std::vector<std::string> lines = stderrLines.Lines();
        const std::vector<Record> got = Take(delivered.records);
        EXPECT_EQ(taskMemory.Live(), 0);
        if (sqlite_allocation_faults::FailedAllocations() == sqliteFailures) return;  // another allocator's
        ++inSqlite;
        if (hr == S_OK && got == all) {
            EXPECT_EQ(lines, std::vector<std::string>{}) << "SQLite got over it";
            return;
        }
        ++dropped;
        EXPECT_TRUE(SaidOutOfMemory(lines, path)) << "the store was dropped and said nothing";
        if (FAILED(hr)) {
            EXPECT_EQ(hr, E_FAIL) << "the one store could not be read";
            EXPECT_EQ(records, nullptr);
        } else {
            EXPECT_LT(got.size(), all.size());
            EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin())) << "the records it had read, in order";
        }
        EXPECT_EQ(fixture::EnumerateHistory().records, all) << "the next read is whole";
    });
    fixture::CloseService(history);
    EXPECT_GT(inSqlite, 0u) << "no allocation of SQLite's failed";
    EXPECT_GT(dropped, 0u) << "SQLite got over every failure: its failure paths were not reached";
}

INSTANTIATE_TEST_SUITE_P(Kinds, UrlhistorySqliteAllocationFailure, testing::ValuesIn(kStores),
                         [](const testing::TestParamInfo<Store>& param) {
                             const std::string host = param.param.host;  // "chromium.example": Chromium's
                             return host.substr(0, host.find('.'));
                         });

}  // namespace
