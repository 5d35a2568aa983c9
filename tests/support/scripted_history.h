// A URL history service that plays a script, registered in the class
// registry in place of the real one. It logs every call and release so that
// tests can check what was called, in which order.
#pragma once

#include "com.h"
#include "com_testing.h"
#include "urlhist.h"

#include <set>
#include <string>
#include <vector>

struct ScriptedRecord {
    std::u16string url;
    std::u16string title;
    ULONGLONG lastVisited = 0;
    ULONGLONG lastUpdated = 0;
    ULONGLONG expires = 0;
    // What Next answers when it delivers this record: a success code, S_OK
    // or another (S_FALSE, say, from a service that marks its last record).
    HRESULT result = S_OK;
};

struct HistoryScript {
    // What creation and EnumUrls answer; a success code other than S_OK
    // still hands out the interface.
    HRESULT createResult = S_OK;
    bool createLeavesEmpty = false;  // success, but no interface handed out
    HRESULT enumResult = S_OK;
    bool enumLeavesEmpty = false;
    std::vector<ScriptedRecord> records;
    // After the records: what Next answers, and the count it reports.
    HRESULT endResult = S_FALSE;
    ULONG endFetched = 0;
};

// COM initialised on the calling thread for the object's lifetime, for tests
// that call the history code without the application's start-up.
class ScopedComInit {
public:
    ScopedComInit() { CoInitialize(nullptr); }
    ~ScopedComInit() { CoUninitialize(); }
    ScopedComInit(const ScopedComInit&) = delete;
    ScopedComInit& operator=(const ScopedComInit&) = delete;
};

// Counts task memory and remembers which blocks the service handed out.
class TaskMemLedger : public com::TaskMemObserver {
public:
    void OnAlloc(void* p, std::size_t) override { live.insert(p); }
    void OnFree(void* p) override {
        if (live.erase(p) == 0) ++unknownFrees;
        freed.push_back(p);
    }
    std::set<void*> live;
    std::vector<void*> freed;
    int unknownFrees = 0;
};

// Registers the scripted service for CLSID_CUrlHistory for the lifetime of
// the object, for in-process requests only (CLSCTX_INPROC_SERVER, as the
// real service registers), and watches task memory. It leaves COM alone:
// the code under test initialises it, or finds CoCreateInstance failing
// with CO_E_NOTINITIALIZED as it would with the real service.
class ScriptedHistoryService {
public:
    explicit ScriptedHistoryService(HistoryScript script);
    ~ScriptedHistoryService();
    ScriptedHistoryService(const ScriptedHistoryService&) = delete;
    ScriptedHistoryService& operator=(const ScriptedHistoryService&) = delete;

    // "create", "EnumUrls", "Next", "release enumerator", "release service", ...
    const std::vector<std::string>& Log() const;
    int LiveObjects() const;  // service and enumerator objects not yet destroyed
    TaskMemLedger& Memory();
    // The strings handed out with record i (url, title).
    std::pair<void*, void*> DeliveredStrings(std::size_t i) const;

    struct State;

private:
    State* m_state;
    DWORD m_cookie = 0;
};
