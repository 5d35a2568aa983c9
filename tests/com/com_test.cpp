#include "com.h"
#include "comdef.h"
#include "comobject.h"
#include "program_name.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

constexpr CLSID kClass{0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr IID kIThing{0x87654321, 0x3, 0x4, {8, 7, 6, 5, 4, 3, 2, 1}};

struct IThing : IUnknown {
    virtual int Id() = 0;

protected:
    ~IThing() = default;
};
_COM_SMARTPTR_TYPEDEF(IThing, kIThing);

int g_liveThings = 0;

class Thing final : public com::Object<IThing, kIThing> {
public:
    explicit Thing(int id) : m_id(id) { ++g_liveThings; }
    ~Thing() override { --g_liveThings; }
    int Id() override { return m_id; }

private:
    int m_id;
};

class ThingFactory final : public com::Object<IClassFactory, IID_IClassFactory> {
public:
    explicit ThingFactory(int id) : m_id(id) {}
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        auto* thing = new Thing(m_id);
        const HRESULT hr = thing->QueryInterface(riid, ppv);
        thing->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    int m_id;
};

DWORD Register(int id) {
    auto* factory = new ThingFactory(id);
    DWORD cookie = 0;
    EXPECT_EQ(CoRegisterClassObject(kClass, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    factory->Release();
    return cookie;
}

int CreatedId() {
    IThingPtr thing;
    const HRESULT hr =
        CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, kIThing, reinterpret_cast<void**>(&thing));
    return SUCCEEDED(hr) ? thing->Id() : -1;
}

TEST(ComRuntime, StatusIsItsSign) {
    EXPECT_TRUE(SUCCEEDED(S_OK));
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_TRUE(FAILED(E_POINTER));
    EXPECT_EQ(static_cast<std::uint32_t>(E_POINTER), 0x80004003u);
    EXPECT_TRUE(FAILED(REGDB_E_CLASSNOTREG));
}

TEST(ComRuntime, CreationNeedsInitialisationOnTheThread) {
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, kIThing, &p), CO_E_NOTINITIALIZED);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(OleInitialize(nullptr), S_FALSE);  // already initialised: counted
    CoUninitialize();
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, kIThing, &p), REGDB_E_CLASSNOTREG);
    // Another thread has its own state.
    HRESULT other = S_OK;
    std::thread([&] { other = CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, kIThing, &p); }).join();
    EXPECT_EQ(other, CO_E_NOTINITIALIZED);
    CoUninitialize();
}

TEST(ComRuntime, AClassNotRegisteredIsNamedOnStderrOnce) {
    // A class asked for and never registered is a library missing from the
    // program: the line says which class, once.
    constexpr CLSID kMissing{0x0A0B0C0D, 0xE0F, 0x1011, {0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19}};
    CoInitialize(nullptr);
    void* p = nullptr;
    const std::string programName = base::ProgramName();
    base::SetProgramName("probe-program");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(CoCreateInstance(kMissing, nullptr, CLSCTX_INPROC_SERVER, kIThing, &p), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(kMissing, nullptr, CLSCTX_INPROC_SERVER, kIThing, &p), REGDB_E_CLASSNOTREG);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    base::SetProgramName(programName);
    EXPECT_EQ(printed,
              "probe-program: no class is registered for {0A0B0C0D-0E0F-1011-1213-141516171819}: "
              "the library that provides it is not linked into this program\n");
    CoUninitialize();
}

TEST(ComRuntime, TheLatestRegistrationWinsUntilRevoked) {
    CoInitialize(nullptr);
    const DWORD builtIn = Register(1);
    EXPECT_EQ(CreatedId(), 1);
    const DWORD replacement = Register(2);
    EXPECT_EQ(CreatedId(), 2);
    EXPECT_EQ(CoRevokeClassObject(replacement), S_OK);
    EXPECT_EQ(CreatedId(), 1);
    EXPECT_EQ(CoRevokeClassObject(builtIn), S_OK);
    EXPECT_EQ(CreatedId(), -1);
    EXPECT_EQ(CoRevokeClassObject(builtIn), E_INVALIDARG);

    CoUninitialize();
    EXPECT_EQ(g_liveThings, 0);
}

TEST(ComPtr, TheFourPropertiesTheProgramUses) {
    CoInitialize(nullptr);
    const DWORD cookie = Register(7);
    {
        IThingPtr p;  // new: empty
        EXPECT_FALSE(p);
        try {
            p->Id();  // calling through an empty pointer makes no call
            ADD_FAILURE() << "no _com_error";
        } catch (const _com_error& e) {
            EXPECT_EQ(e.Error(), E_POINTER);
            EXPECT_NE(std::string(e.ErrorMessage()).find("0x80004003"), std::string::npos);
        }
        ASSERT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, kIThing, reinterpret_cast<void**>(&p)), S_OK);
        EXPECT_EQ(g_liveThings, 1);
        // Taking the slot's address releases what it holds.
        IThing** slot = &p;
        EXPECT_EQ(*slot, nullptr);
        EXPECT_EQ(g_liveThings, 0);
        ASSERT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, kIThing, reinterpret_cast<void**>(&p)), S_OK);
        EXPECT_EQ(p->Id(), 7);
    }
    EXPECT_EQ(g_liveThings, 0);  // destruction released it
    CoRevokeClassObject(cookie);
    CoUninitialize();
}

TEST(ComRuntime, AggregationIsRefusedAndTaskMemoryRoundTrips) {
    CoInitialize(nullptr);
    const DWORD cookie = Register(1);
    IThingPtr outer;
    ASSERT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, kIThing, reinterpret_cast<void**>(&outer)), S_OK);
    void* p = nullptr;
    EXPECT_EQ(CoCreateInstance(kClass, outer, CLSCTX_INPROC_SERVER, kIThing, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
    CoRevokeClassObject(cookie);

    void* block = CoTaskMemAlloc(64);
    ASSERT_NE(block, nullptr);
    CoTaskMemFree(block);
    CoTaskMemFree(nullptr);
    CoUninitialize();
}

}  // namespace
