// CString: the framework's string of 8-bit characters in the ANSI code page,
// which on this platform is UTF-8. Lengths count bytes. Copies share one
// reference-counted buffer until one of them is changed.
#pragma once

#include "wintypes.h"

#include <atomic>
#include <cstddef>
#include <string_view>

class CString {
public:
    CString() noexcept;
    CString(const CString& other) noexcept;
    CString(CString&& other) noexcept;
    CString(LPCSTR psz);               // NULL gives an empty string
    CString(LPCSTR pch, int nLength);  // exactly nLength bytes, NULs included
    CString(LPCWSTR pwsz);             // UTF-16 to UTF-8, see operator=(LPCWSTR)
    CString(char ch, int nRepeat = 1);
    explicit CString(std::string_view text);
    ~CString();

    CString& operator=(const CString& other) noexcept;
    CString& operator=(CString&& other) noexcept;
    CString& operator=(LPCSTR psz);
    // Converts UTF-16 to UTF-8 without loss: a surrogate pair becomes its
    // four-byte character, an unpaired surrogate becomes U+FFFD, and a NULL
    // pointer gives an empty string.
    CString& operator=(LPCWSTR pwsz);
    CString& operator=(char ch);

    int GetLength() const noexcept { return (reinterpret_cast<const Data*>(m_pchData) - 1)->length; }
    BOOL IsEmpty() const noexcept { return GetLength() == 0; }
    void Empty() noexcept;

    // The characters, ending with a NUL; valid while the string is unchanged.
    operator LPCSTR() const noexcept { return m_pchData; }
    std::string_view View() const noexcept { return {m_pchData, static_cast<std::size_t>(GetLength())}; }

    char GetAt(int nIndex) const;
    char operator[](int nIndex) const { return GetAt(nIndex); }
    void SetAt(int nIndex, char ch);

    // Direct access to a private buffer of at least nMinBufLength bytes (plus
    // the NUL). ReleaseBuffer(-1) takes the length up to the first NUL.
    LPSTR GetBuffer(int nMinBufLength);
    void ReleaseBuffer(int nNewLength = -1);
    LPSTR GetBufferSetLength(int nNewLength);

    CString& operator+=(const CString& s);
    CString& operator+=(LPCSTR psz);
    CString& operator+=(char ch);
    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, LPCSTR b);
    friend CString operator+(LPCSTR a, const CString& b);

    // printf-style formatting into this string.
    void Format(LPCSTR pszFormat, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    int Compare(LPCSTR psz) const noexcept;  // byte-wise, like strcmp
    int Find(char ch, int nStart = 0) const noexcept;
    int Find(LPCSTR pszSub, int nStart = 0) const noexcept;
    CString Left(int nCount) const;
    CString Mid(int nFirst, int nCount = -1) const;
    CString Right(int nCount) const;

    friend bool operator==(const CString& a, const CString& b) noexcept;
    friend bool operator==(const CString& a, LPCSTR b) noexcept;
    friend bool operator<(const CString& a, const CString& b) noexcept;

    // The number of UTF-8 bytes that a UTF-16 text of `units` code units
    // becomes (see operator=(LPCWSTR)); used to size buffers once.
    static std::size_t Utf8Length(const WCHAR* text, std::size_t units) noexcept;
    // Writes that conversion into out, which holds Utf8Length(text, units)
    // bytes; returns the bytes written.
    static std::size_t Utf16ToUtf8(const WCHAR* text, std::size_t units, char* out) noexcept;

private:
    // The buffer's header; the characters follow it.
    struct Data {
        std::atomic<int> refs;  // -1: the shared empty string, never freed
        int length;
        int capacity;  // bytes available for characters, the NUL not counted
        char* Chars() noexcept { return reinterpret_cast<char*>(this + 1); }
    };
    struct EmptyRep;
    static Data* EmptyData() noexcept;
    static Data* AllocData(std::size_t nLength);
    Data* Rep() const noexcept;
    void Release() noexcept;
    void AssignBytes(const char* pch, std::size_t nLength);
    char* PrepareWrite(std::size_t nLength, bool keepContent);  // unique buffer of nLength bytes
    void Append(const char* pch, std::size_t nLength);

    char* m_pchData;
};

inline bool operator==(const CString& a, const CString& b) noexcept {
    return a.View() == b.View();
}
inline bool operator==(const CString& a, LPCSTR b) noexcept {
    return a.Compare(b) == 0;
}
inline bool operator<(const CString& a, const CString& b) noexcept {
    return a.View() < b.View();
}
