// No C++ exception leaves a COM method: the method catches it and answers
// with the HRESULT this gives.
#pragma once

#include "com.h"

#include <new>

namespace urlhistory {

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
