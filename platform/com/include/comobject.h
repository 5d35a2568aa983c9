// IUnknown for an object that implements one interface: reference counting
// (the object starts with one reference and deletes itself at zero) and
// QueryInterface answering IUnknown and the ids given.
#pragma once

#include "com.h"

#include <atomic>

namespace com {

template <class Interface, const IID&... interfaceIds>
class Object : public Interface {
public:
    STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) override {
        if (ppvObject == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || ((riid == interfaceIds) || ...)) {
            *ppvObject = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppvObject = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_references; }
    STDMETHOD_(ULONG, Release)() override {
        const ULONG left = --m_references;
        if (left == 0) delete this;
        return left;
    }

protected:
    Object() = default;
    virtual ~Object() = default;

private:
    std::atomic<ULONG> m_references{1};
};

}  // namespace com
