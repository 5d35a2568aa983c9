// The URL history service's interfaces: the STATURL record, its enumerator and
// the history storage interfaces, with their class and interface ids.
#pragma once

#include "com.h"

// One history record. The strings are UTF-16, allocated with CoTaskMemAlloc,
// and belong to whoever receives the record.
struct STATURL {
    DWORD cbSize;
    LPWSTR pwcsUrl;
    LPWSTR pwcsTitle;
    FILETIME ftLastVisited;
    FILETIME ftLastUpdated;
    FILETIME ftExpires;
    DWORD dwFlags;
};
using LPSTATURL = STATURL*;

inline constexpr DWORD STATURL_QUERYFLAG_ISCACHED = 0x00010000;
inline constexpr DWORD STATURL_QUERYFLAG_NOURL = 0x00020000;
inline constexpr DWORD STATURL_QUERYFLAG_NOTITLE = 0x00040000;
inline constexpr DWORD STATURL_QUERYFLAG_TOPLEVEL = 0x00080000;
inline constexpr DWORD STATURLFLAG_ISCACHED = 0x00000001;
inline constexpr DWORD STATURLFLAG_ISTOPLEVEL = 0x00000002;

struct IEnumSTATURL : IUnknown {
    // Delivers up to celt records into rgelt. S_OK when celt records were
    // delivered, S_FALSE when fewer were (the enumeration is over).
    STDMETHOD(Next)(ULONG celt, LPSTATURL rgelt, ULONG* pceltFetched) = 0;
    STDMETHOD(Skip)(ULONG celt) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(Clone)(IEnumSTATURL** ppenum) = 0;
    STDMETHOD(SetFilter)(LPCOLESTR poszFilter, DWORD dwFlags) = 0;

protected:
    ~IEnumSTATURL() = default;
};

struct IUrlHistoryStg : IUnknown {
    STDMETHOD(AddUrl)(LPCOLESTR pocsUrl, LPCOLESTR pocsTitle, DWORD dwFlags) = 0;
    STDMETHOD(DeleteUrl)(LPCOLESTR pocsUrl, DWORD dwFlags) = 0;
    STDMETHOD(QueryUrl)(LPCOLESTR pocsUrl, DWORD dwFlags, LPSTATURL lpSTATURL) = 0;
    STDMETHOD(BindToObject)(LPCOLESTR pocsUrl, REFIID riid, void** ppvOut) = 0;
    STDMETHOD(EnumUrls)(IEnumSTATURL** ppEnum) = 0;

protected:
    ~IUrlHistoryStg() = default;
};

struct IUrlHistoryStg2 : IUrlHistoryStg {
    STDMETHOD(AddUrlAndNotify)
    (LPCOLESTR pocsUrl, LPCOLESTR pocsTitle, DWORD dwFlags, BOOL fWriteHistory, IUnknown* poctNotify,
     IUnknown* punkISFolder) = 0;
    STDMETHOD(ClearHistory)() = 0;

protected:
    ~IUrlHistoryStg2() = default;
};

inline constexpr CLSID CLSID_CUrlHistory{0x3C374A40, 0xBAE4, 0x11CF, {0xBF, 0x7D, 0x00, 0xAA, 0x00, 0x69, 0x46, 0xEE}};
inline constexpr IID IID_IUrlHistoryStg{0x3C374A41, 0xBAE4, 0x11CF, {0xBF, 0x7D, 0x00, 0xAA, 0x00, 0x69, 0x46, 0xEE}};
inline constexpr IID IID_IUrlHistoryStg2{0xAFA0DC11, 0xC313, 0x11D0, {0x83, 0x1A, 0x00, 0xC0, 0x4F, 0xD5, 0xAE, 0x38}};
inline constexpr IID IID_IEnumSTATURL{0x3C374A42, 0xBAE4, 0x11CF, {0xBF, 0x7D, 0x00, 0xAA, 0x00, 0x69, 0x46, 0xEE}};

// Smart pointers over the service's interfaces.
#include "comdef.h"
_COM_SMARTPTR_TYPEDEF(IUrlHistoryStg, IID_IUrlHistoryStg);
_COM_SMARTPTR_TYPEDEF(IUrlHistoryStg2, IID_IUrlHistoryStg2);
_COM_SMARTPTR_TYPEDEF(IEnumSTATURL, IID_IEnumSTATURL);
