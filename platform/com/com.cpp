// COM runtime: per-thread initialisation, the in-process class registry and
// task memory.
#include "com.h"

#include "allocation_fault_hook.h"
#include "com_testing.h"
#include "stderr_line.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// Initialisations on this thread not yet undone; CoCreateInstance refuses to work while it is 0.
thread_local int t_initCount = 0;

struct Registration {
    DWORD cookie;
    CLSID clsid;
    DWORD context;
    IUnknown* factory;  // holds one reference
};

// The registry is shared by all threads; its lock is never held while a
// factory runs.
struct ClassRegistry {
    std::mutex lock;
    std::vector<Registration> entries;  // later registrations win
    DWORD nextCookie = 1;
};

// Built on the first call, so a static object in another source file can register its class before
// this file's own globals are initialised.
ClassRegistry& Registry() {
    static ClassRegistry registry;
    return registry;
}

std::atomic<com::TaskMemObserver*> g_taskMemObserver{nullptr};

}  // namespace

HRESULT CoInitializeEx(LPVOID, DWORD) {
    // The count before the increment decides: 0 gives S_OK, anything higher S_FALSE. Both
    // arguments are ignored, so a later call asking for another mode does not fail.
    return t_initCount++ == 0 ? S_OK : S_FALSE;
}

HRESULT CoInitialize(LPVOID pvReserved) {
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

HRESULT OleInitialize(LPVOID pvReserved) {
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize() {
    // A surplus call does nothing. A count of -1 would pass CoCreateInstance's test for 0 on a
    // thread that is not initialised.
    if (t_initCount > 0) --t_initCount;
}

void OleUninitialize() {
    CoUninitialize();
}

namespace {

// Every class of a program registers itself from a static object when its
// library is linked, so a class asked for and not registered means a
// library missing from the program: said once per class, on stderr. Takes
// no memory, so that CoCreateInstance still only answers with its result.
void ReportUnregisteredClass(REFCLSID clsid) noexcept {
    static std::mutex lock;
    static std::array<CLSID, 16> reported;  // the classes said so far, the first 16
    static std::size_t count = 0;
    std::lock_guard guard(lock);
    if (std::find(reported.begin(), reported.begin() + count, clsid) != reported.begin() + count) return;
    // Once 16 classes are remembered, a further one is still reported but not stored, so it is
    // reported again each time.
    if (count < reported.size()) reported[count++] = clsid;
    // The braced text takes 38 characters and the terminator one more.
    char name[40];
    std::snprintf(name, sizeof name, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(clsid.Data1), clsid.Data2, clsid.Data3, clsid.Data4[0], clsid.Data4[1],
                  clsid.Data4[2], clsid.Data4[3], clsid.Data4[4], clsid.Data4[5], clsid.Data4[6], clsid.Data4[7]);
    base::WriteStderrLine(
        {"no class is registered for ", name, ": the library that provides it is not linked into this program"});
}

}  // namespace

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (t_initCount == 0) return CO_E_NOTINITIALIZED;
    if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;

    IUnknown* factoryObject = nullptr;
    {
        ClassRegistry& registry = Registry();
        std::lock_guard guard(registry.lock);
        // Searching backwards finds the latest registration first. One shared context bit is
        // enough: a factory registered with 0x1 matches CLSCTX_ALL (0x7) but not
        // CLSCTX_LOCAL_SERVER (0x4).
        auto found = std::find_if(registry.entries.rbegin(), registry.entries.rend(), [&](const Registration& r) {
            return r.clsid == rclsid && (r.context & dwClsContext) != 0;
        });
        if (found == registry.entries.rend()) {
            ReportUnregisteredClass(rclsid);
            return REGDB_E_CLASSNOTREG;
        }
        factoryObject = found->factory;
        // Taken while the lock is held: otherwise a CoRevokeClassObject on another thread could
        // release the registry's reference before QueryInterface runs.
        factoryObject->AddRef();
    }

    IClassFactory* factory = nullptr;
    HRESULT hr = factoryObject->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&factory));
    // Gives back the reference taken under the lock; a successful QueryInterface has supplied one
    // of its own for factory.
    factoryObject->Release();
    // A success code with a null pointer is turned into E_NOINTERFACE, so that CreateInstance is
    // not called through null.
    if (FAILED(hr) || factory == nullptr) return FAILED(hr) ? hr : E_NOINTERFACE;
    hr = factory->CreateInstance(nullptr, riid, ppv);
    factory->Release();
    // Holds the promise of null on failure even if the factory wrote something to ppv.
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD, DWORD* lpdwRegister) {
    if (pUnk == nullptr || lpdwRegister == nullptr) return E_INVALIDARG;
    ClassRegistry& registry = Registry();
    pUnk->AddRef();
    std::lock_guard guard(registry.lock);
    const DWORD cookie = registry.nextCookie++;
    // Appending keeps the entries in registration order, which the backward search in
    // CoCreateInstance relies on. The entry takes over the reference added above.
    registry.entries.push_back(Registration{cookie, rclsid, dwClsContext, pUnk});
    *lpdwRegister = cookie;
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister) {
    IUnknown* factory = nullptr;
    {
        ClassRegistry& registry = Registry();
        std::lock_guard guard(registry.lock);
        auto found = std::find_if(registry.entries.begin(), registry.entries.end(),
                                  [&](const Registration& r) { return r.cookie == dwRegister; });
        if (found == registry.entries.end()) return E_INVALIDARG;
        factory = found->factory;
        registry.entries.erase(found);
    }
    // Done after the lock is released: the last Release may run the factory's destruction, and a
    // call from there back into the registry would otherwise block on a mutex this thread already
    // holds.
    factory->Release();
    return S_OK;
}

LPVOID CoTaskMemAlloc(std::size_t cb) {
    // malloc(0) may return null, which a caller could not tell from a failure, so one byte is
    // requested instead. The observer still sees the size asked for, 0.
    void* p = base::AllocationShouldFail() ? nullptr : std::malloc(cb == 0 ? 1 : cb);
    if (auto* observer = g_taskMemObserver.load(std::memory_order_relaxed); observer != nullptr && p != nullptr)
        observer->OnAlloc(p, cb);
    return p;
}

void CoTaskMemFree(LPVOID pv) {
    if (pv == nullptr) return;
    // The observer hears of it before the memory goes. After free, another thread could receive
    // the same address and report its OnAlloc ahead of this OnFree.
    if (auto* observer = g_taskMemObserver.load(std::memory_order_relaxed); observer != nullptr) observer->OnFree(pv);
    std::free(pv);
}

namespace com {

TaskMemObserver* SetTaskMemObserver(TaskMemObserver* observer) {
    // Returns the observer that was set before, so a caller can put it back; null switches
    // observing off.
    return g_taskMemObserver.exchange(observer);
}

}  // namespace com
