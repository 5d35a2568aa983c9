// The URL history service behind CLSID_CUrlHistory: the service object, its
// class factory, and the static object that registers the factory.
#include "comobject.h"
#include "history_snapshot.h"
#include "hresult_from_exception.h"
#include "skipped_file.h"
#include "stat_url_enumerator.h"
#include "urlhist.h"

#include <new>

namespace urlhistory {

namespace {

// Reads the browsers' history; it never changes it, so every method that
// would refuses with E_ACCESSDENIED.
class UrlHistoryService final : public com::Object<IUrlHistoryStg2, IID_IUrlHistoryStg, IID_IUrlHistoryStg2> {
public:
    // The stores are looked for now, not when the service was created, so a
    // browser installed or first run since then is seen.
    STDMETHOD(EnumUrls)(IEnumSTATURL** ppEnum) override {
        if (ppEnum == nullptr) return E_POINTER;
        *ppEnum = nullptr;
        try {
            std::unique_ptr<HistorySnapshot> snapshot = HistorySnapshot::Take(UserDirs::FromEnvironment());
            if (!snapshot) return E_FAIL;  // stores were found, none could be read
            return CreateStatUrlEnumerator(std::move(snapshot), ppEnum);
        } catch (...) {
            ReportHistoryUnreadable(CurrentExceptionText());
            return HResultFromCurrentException();  // the copies went with the unwinding
        }
    }

    STDMETHOD(AddUrl)(LPCOLESTR, LPCOLESTR, DWORD) override { return E_ACCESSDENIED; }
    STDMETHOD(DeleteUrl)(LPCOLESTR, DWORD) override { return E_ACCESSDENIED; }
    STDMETHOD(AddUrlAndNotify)(LPCOLESTR, LPCOLESTR, DWORD, BOOL, IUnknown*, IUnknown*) override {
        return E_ACCESSDENIED;
    }
    STDMETHOD(ClearHistory)() override { return E_ACCESSDENIED; }
    STDMETHOD(QueryUrl)(LPCOLESTR, DWORD, LPSTATURL) override { return E_NOTIMPL; }
    STDMETHOD(BindToObject)(LPCOLESTR, REFIID, void** ppvOut) override {
        if (ppvOut != nullptr) *ppvOut = nullptr;
        return E_NOTIMPL;
    }

private:
    ~UrlHistoryService() override = default;
};

class UrlHistoryFactory final : public com::Object<IClassFactory, IID_IClassFactory> {
public:
    STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
        if (ppvObject == nullptr) return E_POINTER;
        *ppvObject = nullptr;
        if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
        auto* service = new (std::nothrow) UrlHistoryService;
        if (service == nullptr) return E_OUTOFMEMORY;
        const HRESULT hr = service->QueryInterface(riid, ppvObject);
        service->Release();
        return hr;
    }
    STDMETHOD(LockServer)(BOOL) override { return S_OK; }

private:
    ~UrlHistoryFactory() override = default;
};

// Registers the factory while the program runs. The registry is created on
// first use, so it exists before this object registers and outlives it.
class Registration {
public:
    Registration() {
        auto* factory = new UrlHistoryFactory;
        CoRegisterClassObject(CLSID_CUrlHistory, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie);
        factory->Release();  // the registry holds its own reference
    }
    ~Registration() {
        if (m_cookie != 0) CoRevokeClassObject(m_cookie);
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

private:
    DWORD m_cookie = 0;
};

const Registration g_registration;

}  // namespace

// The anchor that links this object, and so the registration, into every
// program that links the library (velmora_self_registering in CMake).
extern "C" const char urlhistory_registrar = 0;

}  // namespace urlhistory
