/*
 * Implements a reference-counted byte string with copy on write. m_pchData points at characters
 * that directly follow a header with the count, length and capacity. Copies share a buffer;
 * PrepareWrite, GetBuffer and Append write in place only when the count is 1 and the room
 * suffices, and otherwise fill a fresh buffer, release the old one and switch the pointer. Wide
 * text is measured first and then converted to UTF-8 into a buffer of exactly that size. Code that
 * writes through GetBuffer has to call ReleaseBuffer afterwards to record the new length.
 */
#include "afxstr.h"

#include "allocation_fault_hook.h"
#include "string_blocks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

// The one empty string: its count is -1, so it is never freed, and its
// characters are the NUL that follows it.
struct CString::EmptyRep {
    Data data{{-1}, 0, 0};
    char nul = '\0';
};

CString::Data* CString::EmptyData() noexcept {
    static EmptyRep empty;
    // Rep steps back one Data from the characters to find the header, so nul must sit exactly
    // where Data ends.
    static_assert(offsetof(EmptyRep, nul) == sizeof(Data));
    return &empty.data;
}

// Returns a buffer with count 1, its terminator written, and length and capacity both nLength; the
// characters before the terminator are left for the caller to fill.
CString::Data* CString::AllocData(std::size_t nLength) {
    // Length and capacity are stored as int. Checking before the addition below also keeps that
    // sum from wrapping around.
    if (nLength > static_cast<std::size_t>(INT32_MAX) - sizeof(CString::Data) - 1) throw std::bad_alloc();
    void* raw = base::AllocationShouldFail() ? nullptr : afx::AllocateStringBlock(sizeof(CString::Data) + nLength + 1);
    if (raw == nullptr) throw std::bad_alloc();
    auto* d = new (raw) CString::Data{{1}, static_cast<int>(nLength), static_cast<int>(nLength)};
    d->Chars()[nLength] = '\0';
    return d;
}

CString::Data* CString::Rep() const noexcept {
    return reinterpret_cast<Data*>(m_pchData) - 1;
}

void CString::Release() noexcept {
    Data* d = Rep();
    if (d == EmptyData()) return;
    // fetch_sub returns the count before the decrement, so 1 means this was the last owner. The
    // ordering makes other threads' earlier use of the buffer happen before it is freed.
    if (d->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        // The size must equal the one AllocData asked for, so it comes from capacity, not from
        // length, which may be smaller. It is read before the header is destroyed.
        const std::size_t bytes = sizeof(Data) + static_cast<std::size_t>(d->capacity) + 1;
        d->~Data();
        afx::FreeStringBlock(d, bytes);
    }
    m_pchData = EmptyData()->Chars();
}

CString::CString() noexcept : m_pchData(EmptyData()->Chars()) {}

CString::CString(const CString& other) noexcept : m_pchData(other.m_pchData) {
    Data* d = Rep();
    // Relaxed order is enough to add a share, since other keeps the buffer alive meanwhile. A
    // negative count marks the empty string and stays untouched.
    if (d->refs.load(std::memory_order_relaxed) >= 0) d->refs.fetch_add(1, std::memory_order_relaxed);
}

CString::CString(CString&& other) noexcept : m_pchData(other.m_pchData) {
    other.m_pchData = EmptyData()->Chars();
}

CString::CString(LPCSTR psz) : CString() {
    if (psz != nullptr) AssignBytes(psz, std::strlen(psz));
}

CString::CString(LPCSTR pch, int nLength) : CString() {
    if (pch != nullptr && nLength > 0) AssignBytes(pch, static_cast<std::size_t>(nLength));
}

CString::CString(LPCWSTR pwsz) : CString() {
    *this = pwsz;
}

CString::CString(char ch, int nRepeat) : CString() {
    if (nRepeat > 0)
        std::memset(PrepareWrite(static_cast<std::size_t>(nRepeat), false), ch, static_cast<std::size_t>(nRepeat));
}

CString::CString(std::string_view text) : CString() {
    AssignBytes(text.data(), text.size());
}

CString::~CString() {
    Release();
}

CString& CString::operator=(const CString& other) noexcept {
    if (m_pchData != other.m_pchData) {
        CString copy(other);
        std::swap(m_pchData, copy.m_pchData);
    }
    return *this;
}

// Swaps instead of freeing: other leaves with this string's former text and releases it when it is
// destroyed or assigned.
CString& CString::operator=(CString&& other) noexcept {
    std::swap(m_pchData, other.m_pchData);
    return *this;
}

CString& CString::operator=(LPCSTR psz) {
    if (psz == nullptr) {
        Empty();
    } else {
        AssignBytes(psz, std::strlen(psz));
    }
    return *this;
}

CString& CString::operator=(char ch) {
    AssignBytes(&ch, 1);
    return *this;
}

void CString::Empty() noexcept {
    Release();
}

// Gives this string an unshared buffer of length nLength and returns it for writing. With
// keepContent the old text survives up to the shorter length; characters beyond it are the
// caller's to fill.
char* CString::PrepareWrite(std::size_t nLength, bool keepContent) {
    Data* d = Rep();
    // The empty string's -1 also fails this test, so its shared bytes are not written. Acquire
    // pairs with the decrement in Release: a former sharer on another thread has finished reading
    // before the buffer is overwritten.
    const bool unique = d->refs.load(std::memory_order_acquire) == 1;
    if (unique && static_cast<std::size_t>(d->capacity) >= nLength) {
        d->length = static_cast<int>(nLength);
        d->Chars()[nLength] = '\0';
        return d->Chars();
    }
    Data* fresh = AllocData(nLength);
    if (keepContent)
        std::memcpy(fresh->Chars(), d->Chars(), std::min<std::size_t>(nLength, static_cast<std::size_t>(d->length)));
    Release();
    m_pchData = fresh->Chars();
    return m_pchData;
}

void CString::AssignBytes(const char* pch, std::size_t nLength) {
    if (nLength == 0) {
        Empty();
        return;
    }
    // pch may point into this string's own buffer: build the new one first.
    Data* fresh = AllocData(nLength);
    std::memcpy(fresh->Chars(), pch, nLength);
    Release();
    m_pchData = fresh->Chars();
}

// Must count exactly the bytes Utf16ToUtf8 writes, because the buffer is sized from it. The units
// 0041, 00E9, 20AC, D83D, DE00 count 1 + 2 + 3 + 4 = 10 bytes.
std::size_t CString::Utf8Length(const WCHAR* text, std::size_t units) noexcept {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t u = text[i];
        if (u < 0x80) {
            bytes += 1;
        } else if (u < 0x800) {
            bytes += 2;
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;  // other BMP characters, and U+FFFD for an unpaired surrogate
        }
    }
    return bytes;
}

std::size_t CString::Utf16ToUtf8(const WCHAR* text, std::size_t units, char* out) noexcept {
    auto* o = reinterpret_cast<unsigned char*>(out);
    for (std::size_t i = 0; i < units; ++i) {
        char32_t c = text[i];
        if (c < 0x80) {
            *o++ = static_cast<unsigned char>(c);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                // 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            } else {
                c = 0xFFFD;
            }
        }
        if (c < 0x800) {
            *o++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *o++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            *o++ = static_cast<unsigned char>(0xF0 | (c >> 18));
            *o++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    return static_cast<std::size_t>(o - reinterpret_cast<unsigned char*>(out));
}

namespace {

// URLs are ASCII and most titles mostly so: their ASCII run is narrowed
// eight units at a time.
void NarrowAscii(const WCHAR* text, std::size_t units, char* out) noexcept {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; units - i >= 8; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        // The saturating pack leaves values below 0x80 unchanged. Only the low eight bytes are
        // stored, one for each unit read.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(v, v));
    }
#endif
    for (; i < units; ++i) out[i] = static_cast<char>(text[i]);
}

// The number of units before the first NUL or, with stopAtNonAscii, before
// the first NUL or unit of U+0080 and above. The text is read in aligned
// 16-byte blocks: the last one may reach past the NUL, but never past the
// block that holds it, so never into a page the text does not touch. That
// read beyond the end is why the address sanitizer is told to look away
// here, as it does for the C library's strlen.
#if defined(__SSE2__)
// The bytes of the units in block that end the run: NULs, and units with
// any of the bits of high.
__attribute__((no_sanitize_address)) unsigned StopBytes(const __m128i* block, __m128i high) noexcept {
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_load_si128(block);
    const __m128i nul = _mm_cmpeq_epi16(v, zero);
    // Units with none of the bits of high compare equal to zero, so the inversion marks those that
    // have some. When high is 0 it marks nothing, and only NULs stop the run.
    const __m128i highBits = _mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero), _mm_set1_epi16(-1));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(nul, highBits)));
}
#endif

std::size_t UnitsBefore(const WCHAR* text, bool stopAtNonAscii) noexcept {
#if defined(__SSE2__)
    const auto address = reinterpret_cast<std::uintptr_t>(text);
    if (address % alignof(WCHAR) == 0) {
        const __m128i high = _mm_set1_epi16(static_cast<short>(stopAtNonAscii ? 0xFF80 : 0));
        // Rounds down to the block that holds the start. For text at 0x1006 that is 0x1000, and
        // the mask below clears bits 0 to 5.
        const auto* block = reinterpret_cast<const __m128i*>(address & ~std::uintptr_t{15});
        // Bytes of the first block before the text are not looked at.
        unsigned found = StopBytes(block, high) & (~0u << (address & 15));
        while (found == 0) found = StopBytes(++block, high);
        // The lowest set bit is the stopping unit's first byte. With text at 0x1006 and bit 10
        // lowest, end is 0x100A and the result is 2 units.
        const std::uintptr_t end =
            reinterpret_cast<std::uintptr_t>(block) + static_cast<unsigned>(__builtin_ctz(found));
        return (end - address) / sizeof(WCHAR);
    }
#endif
    std::size_t units = 0;
    while (text[units] != 0 && !(stopAtNonAscii && text[units] >= 0x80)) ++units;
    return units;
}

}  // namespace

CString& CString::operator=(LPCWSTR pwsz) {
    if (pwsz == nullptr) {
        Empty();
        return *this;
    }
    // The ASCII run at the start is one byte a unit, and most often the whole
    // text; the rest (which starts with a non-ASCII unit, so no surrogate
    // pair is split) is measured and converted unit by unit.
    const std::size_t ascii = UnitsBefore(pwsz, true);
    // If the run ended at the NUL, the text is all ASCII. Otherwise the second scan continues from
    // the non-ASCII unit to the NUL.
    const std::size_t units = pwsz[ascii] == 0 ? ascii : ascii + UnitsBefore(pwsz + ascii, false);
    const std::size_t bytes = ascii + Utf8Length(pwsz + ascii, units - ascii);
    if (bytes == 0) {
        Empty();
        return *this;
    }
    // The old buffer is released only after the conversion, so a failed allocation leaves this
    // string unchanged.
    Data* fresh = AllocData(bytes);
    NarrowAscii(pwsz, ascii, fresh->Chars());
    Utf16ToUtf8(pwsz + ascii, units - ascii, fresh->Chars() + ascii);
    Release();
    m_pchData = fresh->Chars();
    return *this;
}

char CString::GetAt(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetLength()) throw std::out_of_range("CString index out of range");
    return m_pchData[nIndex];
}

void CString::SetAt(int nIndex, char ch) {
    if (nIndex < 0 || nIndex >= GetLength()) throw std::out_of_range("CString index out of range");
    PrepareWrite(static_cast<std::size_t>(GetLength()), true)[nIndex] = ch;
}

// Returns an unshared buffer with room for nMinBufLength characters and a terminator, keeping the
// current text and length. A smaller or negative nMinBufLength does not cut the text.
LPSTR CString::GetBuffer(int nMinBufLength) {
    const std::size_t length = static_cast<std::size_t>(GetLength());
    const std::size_t wanted = std::max(length, static_cast<std::size_t>(std::max(nMinBufLength, 0)));
    Data* d = Rep();
    if (d->refs.load(std::memory_order_acquire) != 1 || static_cast<std::size_t>(d->capacity) < wanted) {
        Data* fresh = AllocData(wanted);
        std::memcpy(fresh->Chars(), d->Chars(), length + 1);
        // AllocData set the length to the full capacity; the text is still only this long.
        fresh->length = static_cast<int>(length);
        Release();
        m_pchData = fresh->Chars();
    }
    return m_pchData;
}

void CString::ReleaseBuffer(int nNewLength) {
    Data* d = Rep();
    if (d->refs.load(std::memory_order_relaxed) < 0) return;  // the shared empty string was not handed out
    if (nNewLength < 0) nNewLength = static_cast<int>(std::strlen(m_pchData));
    // Keeps the terminator written below inside the block.
    nNewLength = std::min(nNewLength, d->capacity);
    d->length = nNewLength;
    m_pchData[nNewLength] = '\0';
}

LPSTR CString::GetBufferSetLength(int nNewLength) {
    GetBuffer(nNewLength);
    ReleaseBuffer(nNewLength);
    return m_pchData;
}

void CString::Append(const char* pch, std::size_t nLength) {
    if (nLength == 0) return;
    const std::size_t oldLength = static_cast<std::size_t>(GetLength());
    Data* d = Rep();
    if (d->refs.load(std::memory_order_acquire) == 1 && static_cast<std::size_t>(d->capacity) >= oldLength + nLength) {
        std::memmove(d->Chars() + oldLength, pch, nLength);
        d->length = static_cast<int>(oldLength + nLength);
        d->Chars()[d->length] = '\0';
        return;
    }
    // Grow geometrically so that repeated appends stay linear.
    const std::size_t capacity = std::max(oldLength + nLength, oldLength * 2);
    // Appending 5 characters to 20 asks for max(25, 40) = 40, which leaves room for 15 more
    // without another allocation.
    Data* fresh = AllocData(capacity);
    std::memcpy(fresh->Chars(), d->Chars(), oldLength);
    std::memcpy(fresh->Chars() + oldLength, pch, nLength);
    fresh->length = static_cast<int>(oldLength + nLength);
    fresh->Chars()[fresh->length] = '\0';
    // Comes last because pch may point into the old buffer.
    Release();
    m_pchData = fresh->Chars();
}

CString& CString::operator+=(const CString& s) {
    const CString keep(s);  // s may be this string
    // If s is this string and not empty, keep raises the count to at least 2, so Append builds a
    // new buffer and leaves the one it reads alone.
    Append(keep.m_pchData, static_cast<std::size_t>(keep.GetLength()));
    return *this;
}

CString& CString::operator+=(LPCSTR psz) {
    if (psz != nullptr) {
        const CString keep(psz);
        Append(keep.m_pchData, static_cast<std::size_t>(keep.GetLength()));
    }
    return *this;
}

CString& CString::operator+=(char ch) {
    Append(&ch, 1);
    return *this;
}

CString operator+(const CString& a, const CString& b) {
    CString result(a);
    result += b;
    return result;
}

CString operator+(const CString& a, LPCSTR b) {
    CString result(a);
    result += b;
    return result;
}

CString operator+(LPCSTR a, const CString& b) {
    CString result(a);
    result += b;
    return result;
}

void CString::Format(LPCSTR pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    // vsnprintf uses up the list it is given, so the measuring pass gets a copy.
    va_list probe;
    va_copy(probe, args);
    const int needed = std::vsnprintf(nullptr, 0, pszFormat, probe);
    va_end(probe);
    if (needed < 0) {
        va_end(args);
        throw std::invalid_argument("CString::Format: bad format");
    }
    // Formatted apart from this string, whose own text may be among the arguments, and moved in
    // once complete.
    CString result;
    // Allocates even when needed is 0, so the terminator vsnprintf writes does not land in the
    // shared empty string.
    char* out = result.PrepareWrite(static_cast<std::size_t>(needed), false);
    std::vsnprintf(out, static_cast<std::size_t>(needed) + 1, pszFormat, args);
    va_end(args);
    *this = std::move(result);
}

int CString::Compare(LPCSTR psz) const noexcept {
    return std::strcmp(m_pchData, psz != nullptr ? psz : "");
}

int CString::Find(char ch, int nStart) const noexcept {
    const std::string_view v = View();
    if (nStart < 0 || static_cast<std::size_t>(nStart) >= v.size()) return -1;
    const std::size_t at = v.find(ch, static_cast<std::size_t>(nStart));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

int CString::Find(LPCSTR pszSub, int nStart) const noexcept {
    const std::string_view v = View();
    // nStart may equal the length here, since an empty pszSub is found at the end.
    if (pszSub == nullptr || nStart < 0 || static_cast<std::size_t>(nStart) > v.size()) return -1;
    const std::size_t at = v.find(pszSub, static_cast<std::size_t>(nStart));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

CString CString::Left(int nCount) const {
    return Mid(0, nCount);
}

CString CString::Mid(int nFirst, int nCount) const {
    const int length = GetLength();
    nFirst = std::clamp(nFirst, 0, length);
    // Subtracting avoids the overflow nFirst + nCount could have. For a length of 6, Mid(4, 10) is
    // cut to 2 characters.
    if (nCount < 0 || nCount > length - nFirst) nCount = length - nFirst;
    if (nFirst == 0 && nCount == length) return *this;
    return CString(m_pchData + nFirst, nCount);
}

CString CString::Right(int nCount) const {
    const int length = GetLength();
    // Clamped first, so the start passed to Mid stays between 0 and length.
    nCount = std::clamp(nCount, 0, length);
    return Mid(length - nCount, nCount);
}
