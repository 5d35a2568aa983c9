// A hook on task memory, for tests that check who frees what and when.
#pragma once

#include <cstddef>

namespace com {

class TaskMemObserver {
public:
    virtual void OnAlloc(void* p, std::size_t size) = 0;
    virtual void OnFree(void* p) = 0;
    virtual ~TaskMemObserver() = default;
};

// Installs an observer of CoTaskMemAlloc and CoTaskMemFree (nullptr removes
// it) and returns the previous one.
TaskMemObserver* SetTaskMemObserver(TaskMemObserver* observer);

}  // namespace com
