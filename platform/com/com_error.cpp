/*
 * Turns an HRESULT into a C++ exception with a readable message. _com_issue_error throws a
 * _com_error, whose constructor keeps the code and builds its text from the table in
 * DescribeHResult.
 */
#include "comdef.h"

#include <cstdio>

namespace {

// Returns a string literal, which needs no freeing, or null for a code that is not in the table.
const char* DescribeHResult(HRESULT hr) {
    struct Known {
        HRESULT code;
        const char* text;
    };
    static constexpr Known kKnown[] = {
        {S_OK, "S_OK: the operation succeeded"},
        {S_FALSE, "S_FALSE: the operation succeeded with nothing more to do"},
        {E_NOTIMPL, "E_NOTIMPL: not implemented"},
        {E_NOINTERFACE, "E_NOINTERFACE: no such interface supported"},
        {E_POINTER, "E_POINTER: invalid pointer"},
        {E_ABORT, "E_ABORT: operation aborted"},
        {E_FAIL, "E_FAIL: unspecified error"},
        {E_UNEXPECTED, "E_UNEXPECTED: catastrophic failure"},
        {E_ACCESSDENIED, "E_ACCESSDENIED: access denied"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY: not enough memory"},
        {E_INVALIDARG, "E_INVALIDARG: invalid argument"},
        {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED: COM has not been initialised on this thread"},
        {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG: class not registered"},
        {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION: class does not support aggregation"},
        {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE: class not available from this factory"},
    };
    for (const Known& k : kKnown)
        if (k.code == hr) return k.text;
    return nullptr;
}

}  // namespace

_com_error::_com_error(HRESULT hr) noexcept : m_hresult(hr) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(hr));
    // The constructor is noexcept, so an exception escaping from the string building would end the
    // process through std::terminate.
    try {
        const char* text = DescribeHResult(hr);
        // E_FAIL gives "E_FAIL: unspecified error (0x80004005)"; RPC_E_CHANGED_MODE, which the
        // table lacks, gives "Error 0x80010106".
        m_message = text != nullptr ? std::string(text) + " (" + hex + ")" : std::string("Error ") + hex;
    } catch (...) {
        // Out of memory while describing an error: an empty text still carries the code.
    }
}

void _com_issue_error(HRESULT hr) {
    throw _com_error(hr);
}
