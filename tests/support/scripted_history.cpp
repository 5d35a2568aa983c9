#include "scripted_history.h"

#include "comobject.h"

#include <cstring>
#include <utility>

struct ScriptedHistoryService::State {
    HistoryScript script;
    std::vector<std::string> log;
    int liveObjects = 0;
    TaskMemLedger memory;
    com::TaskMemObserver* previousObserver = nullptr;
    std::vector<std::pair<void*, void*>> delivered;
};

namespace {

LPWSTR CopyToTaskMem(const std::u16string& s) {
    auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(WCHAR)));
    std::memcpy(p, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
    return p;
}

// Reference counting shared by the scripted objects; the last Release logs
// `releaseText` and destroys the object.
template <class Base>
class Counted : public Base {
public:
    Counted(ScriptedHistoryService::State& state, const char* releaseText)
        : m_state(state), m_releaseText(releaseText) {
        ++m_state.liveObjects;
    }
    virtual ~Counted() { --m_state.liveObjects; }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        const ULONG left = --m_refs;
        if (left == 0) {
            m_state.log.emplace_back(m_releaseText);
            delete this;
        }
        return left;
    }

protected:
    ScriptedHistoryService::State& m_state;

private:
    const char* m_releaseText;
    ULONG m_refs = 1;
};

class ScriptedEnum final : public Counted<IEnumSTATURL> {
public:
    explicit ScriptedEnum(ScriptedHistoryService::State& state) : Counted(state, "release enumerator") {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IEnumSTATURL) {
            AddRef();
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT Next(ULONG celt, LPSTATURL rgelt, ULONG* pceltFetched) override {
        m_state.log.emplace_back("Next(" + std::to_string(celt) + ")");
        const auto& records = m_state.script.records;
        if (m_next >= records.size()) {
            // The slot is left as it is: the caller must not read it.
            std::memset(rgelt, 0xAB, sizeof(STATURL));
            *pceltFetched = m_state.script.endFetched;
            return m_state.script.endResult;
        }
        const ScriptedRecord& r = records[m_next++];
        rgelt->cbSize = sizeof(STATURL);
        rgelt->pwcsUrl = CopyToTaskMem(r.url);
        rgelt->pwcsTitle = CopyToTaskMem(r.title);
        rgelt->ftLastVisited = UInt64ToFileTime(r.lastVisited);
        rgelt->ftLastUpdated = UInt64ToFileTime(r.lastUpdated);
        rgelt->ftExpires = UInt64ToFileTime(r.expires);
        rgelt->dwFlags = 0;
        m_state.delivered.emplace_back(rgelt->pwcsUrl, rgelt->pwcsTitle);
        *pceltFetched = 1;
        return r.result;
    }
    HRESULT Skip(ULONG) override { return Unexpected("Skip"); }
    HRESULT Reset() override { return Unexpected("Reset"); }
    HRESULT Clone(IEnumSTATURL**) override { return Unexpected("Clone"); }
    HRESULT SetFilter(LPCOLESTR, DWORD) override { return Unexpected("SetFilter"); }

private:
    HRESULT Unexpected(const char* name) {
        m_state.log.emplace_back(std::string("unexpected ") + name);
        return E_NOTIMPL;
    }
    std::size_t m_next = 0;
};

class ScriptedService final : public Counted<IUrlHistoryStg2> {
public:
    explicit ScriptedService(ScriptedHistoryService::State& state) : Counted(state, "release service") {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IUrlHistoryStg || riid == IID_IUrlHistoryStg2) {
            AddRef();
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT EnumUrls(IEnumSTATURL** ppEnum) override {
        m_state.log.emplace_back("EnumUrls");
        *ppEnum = nullptr;
        if (FAILED(m_state.script.enumResult) || m_state.script.enumLeavesEmpty) return m_state.script.enumResult;
        *ppEnum = new ScriptedEnum(m_state);
        return m_state.script.enumResult;
    }
    HRESULT AddUrl(LPCOLESTR, LPCOLESTR, DWORD) override { return Unexpected("AddUrl"); }
    HRESULT DeleteUrl(LPCOLESTR, DWORD) override { return Unexpected("DeleteUrl"); }
    HRESULT QueryUrl(LPCOLESTR, DWORD, LPSTATURL) override { return Unexpected("QueryUrl"); }
    HRESULT BindToObject(LPCOLESTR, REFIID, void**) override { return Unexpected("BindToObject"); }
    HRESULT AddUrlAndNotify(LPCOLESTR, LPCOLESTR, DWORD, BOOL, IUnknown*, IUnknown*) override {
        return Unexpected("AddUrlAndNotify");
    }
    HRESULT ClearHistory() override { return Unexpected("ClearHistory"); }

private:
    HRESULT Unexpected(const char* name) {
        m_state.log.emplace_back(std::string("unexpected ") + name);
        return E_NOTIMPL;
    }
};

class ScriptedFactory final : public com::Object<IClassFactory, IID_IClassFactory> {
public:
    explicit ScriptedFactory(ScriptedHistoryService::State& state) : m_state(state) {}
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        m_state.log.emplace_back("create");
        *ppv = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        if (FAILED(m_state.script.createResult)) return m_state.script.createResult;
        if (m_state.script.createLeavesEmpty) return m_state.script.createResult;
        auto* service = new ScriptedService(m_state);
        const HRESULT hr = service->QueryInterface(riid, ppv);
        service->Release();
        return FAILED(hr) ? hr : m_state.script.createResult;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    ScriptedHistoryService::State& m_state;
};

}  // namespace

ScriptedHistoryService::ScriptedHistoryService(HistoryScript script)
    : m_state(new State{std::move(script), {}, 0, {}, nullptr, {}}) {
    m_state->previousObserver = com::SetTaskMemObserver(&m_state->memory);
    auto* factory = new ScriptedFactory(*m_state);
    CoRegisterClassObject(CLSID_CUrlHistory, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie);
    factory->Release();
}

ScriptedHistoryService::~ScriptedHistoryService() {
    CoRevokeClassObject(m_cookie);
    com::SetTaskMemObserver(m_state->previousObserver);
    delete m_state;
}

const std::vector<std::string>& ScriptedHistoryService::Log() const {
    return m_state->log;
}
int ScriptedHistoryService::LiveObjects() const {
    return m_state->liveObjects;
}
TaskMemLedger& ScriptedHistoryService::Memory() {
    return m_state->memory;
}
std::pair<void*, void*> ScriptedHistoryService::DeliveredStrings(std::size_t i) const {
    return m_state->delivered.at(i);
}
