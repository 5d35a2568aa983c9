// The service, enumerator and factory as COM objects: their interfaces,
// reference counts, the counts Next honours, Skip and Reset, the methods that
// refuse, and who owns the strings.
#include "com_testing.h"
#include "history_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using fixture::Browser;
using fixture::Record;

using fixture::kT;

// Five records, a to e, in this order.
class UrlhistoryComObjects : public testing::Test {
protected:
    void SetUp() override {
        std::vector<fixture::Row> rows;
        for (int i = 0; i < 5; ++i) {
            const std::string letter(1, static_cast<char>('a' + i));
            rows.push_back({i + 1, "https://" + letter + ".example/", letter, kT + i});
            m_all.push_back(Record{u"https://" + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u".example/",
                                   std::u16string(1, static_cast<char16_t>(u'a' + i)), fixture::Ticks(kT + i)});
        }
        fixture::WriteStore(Browser::Chromium, m_scratch.InHome(".config/chromium/Default/History"), rows);
        fixture::OpenService(&m_history);
    }
    void TearDown() override { fixture::CloseService(m_history); }

    IEnumSTATURL* Enumerate() {
        IEnumSTATURL* records = nullptr;
        EXPECT_EQ(m_history->EnumUrls(&records), S_OK);
        return records;
    }

    // Takes the strings of n delivered records and frees them.
    static std::vector<Record> Take(STATURL* statUrls, ULONG n) {
        std::vector<Record> records;
        for (ULONG i = 0; i < n; ++i) {
            records.push_back(
                {statUrls[i].pwcsUrl, statUrls[i].pwcsTitle, FileTimeToUInt64(statUrls[i].ftLastVisited)});
            CoTaskMemFree(statUrls[i].pwcsUrl);
            CoTaskMemFree(statUrls[i].pwcsTitle);
        }
        return records;
    }

    std::vector<Record> Slice(std::size_t from, std::size_t count) const {
        return {m_all.begin() + static_cast<long>(from), m_all.begin() + static_cast<long>(from + count)};
    }

    fixture::ScratchHome m_scratch;
    IUrlHistoryStg2* m_history = nullptr;
    std::vector<Record> m_all;
};

TEST_F(UrlhistoryComObjects, ServiceAnswersItsInterfacesWithOneIdentity) {
    struct Case {
        const char* name;
        const IID* iid;
        HRESULT expected;
    };
    const Case cases[] = {
        {"IUnknown", &IID_IUnknown, S_OK},
        {"IUrlHistoryStg", &IID_IUrlHistoryStg, S_OK},
        {"IUrlHistoryStg2", &IID_IUrlHistoryStg2, S_OK},
        {"IEnumSTATURL", &IID_IEnumSTATURL, E_NOINTERFACE},
        {"IClassFactory", &IID_IClassFactory, E_NOINTERFACE},
    };
    IUnknown* identity = nullptr;
    ASSERT_EQ(m_history->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    for (const Case& c : cases) {
        void* answer = reinterpret_cast<void*>(1);
        EXPECT_EQ(m_history->QueryInterface(*c.iid, &answer), c.expected) << c.name;
        if (c.expected == S_OK) {
            IUnknown* unknown = nullptr;
            static_cast<IUnknown*>(static_cast<IUrlHistoryStg2*>(answer))
                ->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
            EXPECT_EQ(unknown, identity) << c.name;
            unknown->Release();
            static_cast<IUrlHistoryStg2*>(answer)->Release();
        } else {
            EXPECT_EQ(answer, nullptr) << c.name;
        }
    }
    EXPECT_EQ(identity->Release(), 1u);
    EXPECT_EQ(m_history->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(UrlhistoryComObjects, ReferenceCountsAreHonest) {
    EXPECT_EQ(m_history->AddRef(), 2u);
    EXPECT_EQ(m_history->Release(), 1u);

    IEnumSTATURL* records = Enumerate();
    ASSERT_NE(records, nullptr);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(records->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(unknown->Release(), 1u);
    void* notThere = nullptr;
    EXPECT_EQ(records->QueryInterface(IID_IUrlHistoryStg, &notThere), E_NOINTERFACE);
    EXPECT_EQ(notThere, nullptr);

    // The enumerator does not need the service that made it.
    EXPECT_EQ(m_history->Release(), 0u);
    m_history = nullptr;
    STATURL statUrl{};
    ULONG fetched = 0;
    EXPECT_EQ(records->Next(1, &statUrl, &fetched), S_OK);
    EXPECT_EQ(Take(&statUrl, fetched), Slice(0, 1));
    EXPECT_EQ(records->Release(), 0u);
}

TEST_F(UrlhistoryComObjects, NextHonoursAnyCount) {
    IEnumSTATURL* records = Enumerate();
    STATURL statUrls[10]{};
    struct Step {
        ULONG celt;
        HRESULT expected;
        ULONG fetched;
        std::size_t from;  // index in the five records
    };
    const Step steps[] = {
        {0, S_OK, 0, 0}, {2, S_OK, 2, 0}, {1, S_OK, 1, 2}, {10, S_FALSE, 2, 3}, {1, S_FALSE, 0, 5}, {3, S_FALSE, 0, 5},
    };
    for (const Step& step : steps) {
        ULONG fetched = 99;
        EXPECT_EQ(records->Next(step.celt, statUrls, &fetched), step.expected) << "celt " << step.celt;
        ASSERT_EQ(fetched, step.fetched) << "celt " << step.celt;
        EXPECT_EQ(Take(statUrls, fetched), Slice(step.from, step.fetched)) << "celt " << step.celt;
    }
    records->Release();
}

TEST_F(UrlhistoryComObjects, NextChecksItsArguments) {
    IEnumSTATURL* records = Enumerate();
    STATURL statUrls[2]{};
    EXPECT_EQ(records->Next(2, statUrls, nullptr), E_POINTER);
    ULONG fetched = 7;
    EXPECT_EQ(records->Next(1, nullptr, &fetched), E_POINTER);
    EXPECT_EQ(fetched, 0u);
    // A single record needs no count; nothing was used up by the refusals.
    EXPECT_EQ(records->Next(1, statUrls, nullptr), S_OK);
    EXPECT_EQ(Take(statUrls, 1), Slice(0, 1));
    records->Release();
}

TEST_F(UrlhistoryComObjects, SkipAndResetMoveThroughTheRecords) {
    IEnumSTATURL* records = Enumerate();
    STATURL statUrl{};
    ULONG fetched = 0;

    EXPECT_EQ(records->Skip(3), S_OK);
    EXPECT_EQ(records->Next(1, &statUrl, &fetched), S_OK);
    EXPECT_EQ(Take(&statUrl, fetched), Slice(3, 1));
    EXPECT_EQ(records->Skip(5), S_FALSE);
    EXPECT_EQ(records->Next(1, &statUrl, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);

    EXPECT_EQ(records->Reset(), S_OK);
    STATURL all[5]{};
    EXPECT_EQ(records->Next(5, all, &fetched), S_OK);
    EXPECT_EQ(Take(all, fetched), m_all);
    EXPECT_EQ(records->Skip(0), S_OK);
    records->Release();
}

TEST_F(UrlhistoryComObjects, ChangingTheHistoryIsRefusedAndTheRestIsNotBuilt) {
    STATURL statUrl{};
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_history->AddUrl(u"https://x.example/", u"x", 0), E_ACCESSDENIED);
    EXPECT_EQ(m_history->AddUrlAndNotify(u"https://x.example/", u"x", 0, TRUE, nullptr, nullptr), E_ACCESSDENIED);
    EXPECT_EQ(m_history->DeleteUrl(u"https://a.example/", 0), E_ACCESSDENIED);
    EXPECT_EQ(m_history->ClearHistory(), E_ACCESSDENIED);
    EXPECT_EQ(m_history->QueryUrl(u"https://a.example/", 0, &statUrl), E_NOTIMPL);
    EXPECT_EQ(m_history->BindToObject(u"https://a.example/", IID_IUnknown, &object), E_NOTIMPL);
    EXPECT_EQ(object, nullptr);

    IEnumSTATURL* records = Enumerate();
    IEnumSTATURL* clone = reinterpret_cast<IEnumSTATURL*>(1);
    EXPECT_EQ(records->Clone(&clone), E_NOTIMPL);
    EXPECT_EQ(clone, nullptr);
    EXPECT_EQ(records->SetFilter(u"https://", 0), E_NOTIMPL);
    records->Release();

    // Nothing was changed: the same five records are still there.
    EXPECT_EQ(fixture::EnumerateHistory().records, m_all);
}

// The strings of a record come from CoTaskMemAlloc and stay with the caller:
// releasing the enumerator frees none of them.
TEST_F(UrlhistoryComObjects, DeliveredStringsBelongToTheCaller) {
    struct Ledger : com::TaskMemObserver {
        void OnAlloc(void* p, std::size_t) override { live.insert(p); }
        void OnFree(void* p) override { live.erase(p); }
        std::set<void*> live;
    } ledger;
    com::TaskMemObserver* previous = com::SetTaskMemObserver(&ledger);

    IEnumSTATURL* records = Enumerate();
    STATURL statUrls[5]{};
    ULONG fetched = 0;
    EXPECT_EQ(records->Next(5, statUrls, &fetched), S_OK);
    EXPECT_EQ(records->Release(), 0u);
    std::set<void*> delivered;
    for (const STATURL& s : statUrls) delivered.insert({s.pwcsUrl, s.pwcsTitle});
    EXPECT_EQ(delivered.size(), 10u);
    EXPECT_EQ(ledger.live, delivered);
    Take(statUrls, fetched);
    EXPECT_TRUE(ledger.live.empty());

    com::SetTaskMemObserver(previous);
}

TEST(UrlhistoryClassFactory, RefusesInterfacesTheServiceDoesNotHave) {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_CUrlHistory, nullptr, CLSCTX_INPROC_SERVER, IID_IEnumSTATURL, &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    CoUninitialize();
}

}  // namespace
