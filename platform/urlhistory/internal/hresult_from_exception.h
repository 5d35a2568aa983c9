// No C++ exception leaves a COM method: the method catches it and answers
// with the HRESULT this gives. A thread that reads a store ends its pass
// with the exception's text instead.
#pragma once

#include "com.h"

#include <exception>
#include <new>

namespace urlhistory {

// Call only inside a catch block: what the exception being handled says.
inline const char* CurrentExceptionText() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return "out of memory";  // as SQLite words it
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unexpected failure";
    }
}

// Call only inside a catch block.
inline HRESULT HResultFromCurrentException() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace urlhistory
