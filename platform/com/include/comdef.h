// COM support: the error object that carries an HRESULT, and the smart
// pointer over an interface.
#pragma once

#include "com.h"

#include <exception>
#include <string>

// An HRESULT raised as a C++ exception.
class _com_error : public std::exception {
public:
    explicit _com_error(HRESULT hr) noexcept;
    HRESULT Error() const noexcept { return m_hresult; }
    // A readable text: the code's name and meaning, and its hexadecimal value.
    const char* ErrorMessage() const noexcept { return m_message.c_str(); }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    HRESULT m_hresult;
    std::string m_message;
};

// Raises a _com_error for hr.
[[noreturn]] void _com_issue_error(HRESULT hr);

// Binds an interface type to its interface id.
template <typename Interface, const IID* piid>
struct _com_IIID {
    using Interface_t = Interface;
    static const IID& GetIID() noexcept { return *piid; }
};

// Owns one reference to an interface. Empty when new; taking the address of
// its interface slot releases what it holds first, so that the slot can
// receive an out-parameter; calling through it while empty raises
// _com_error(E_POINTER) and makes no call; destruction releases.
template <typename IIID>
class _com_ptr_t {
public:
    using Interface = typename IIID::Interface_t;

    _com_ptr_t() noexcept = default;
    _com_ptr_t(std::nullptr_t) noexcept {}
    // Takes over one reference that the caller already holds (fAddRef false)
    // or adds one of its own.
    _com_ptr_t(Interface* p, bool fAddRef) noexcept : m_p(p) {
        if (m_p != nullptr && fAddRef) m_p->AddRef();
    }
    _com_ptr_t(const _com_ptr_t& other) noexcept : m_p(other.m_p) {
        if (m_p != nullptr) m_p->AddRef();
    }
    _com_ptr_t(_com_ptr_t&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    ~_com_ptr_t() { Release(); }

    _com_ptr_t& operator=(const _com_ptr_t& other) noexcept {
        if (other.m_p != nullptr) other.m_p->AddRef();
        Release();
        m_p = other.m_p;
        return *this;
    }
    _com_ptr_t& operator=(_com_ptr_t&& other) noexcept {
        if (this != &other) {
            Release();
            m_p = other.m_p;
            other.m_p = nullptr;
        }
        return *this;
    }

    // Drops the reference held, if any.
    void Release() noexcept {
        if (m_p != nullptr) {
            Interface* p = m_p;
            m_p = nullptr;
            p->Release();
        }
    }
    Interface* Detach() noexcept {
        Interface* p = m_p;
        m_p = nullptr;
        return p;
    }
    Interface* GetInterfacePtr() const noexcept { return m_p; }

    Interface** operator&() noexcept {
        Release();
        return &m_p;
    }
    Interface* operator->() const {
        if (m_p == nullptr) _com_issue_error(E_POINTER);
        return m_p;
    }
    Interface& operator*() const {
        if (m_p == nullptr) _com_issue_error(E_POINTER);
        return *m_p;
    }
    operator Interface*() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    bool operator!() const noexcept { return m_p == nullptr; }

private:
    Interface* m_p = nullptr;
};

// Declares NamePtr as the smart pointer over interface Name with id iid.
#define _COM_SMARTPTR_TYPEDEF(Interface, iid) using Interface##Ptr = _com_ptr_t<_com_IIID<Interface, &iid>>
