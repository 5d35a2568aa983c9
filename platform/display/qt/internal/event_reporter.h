// The one way from Qt's event handlers into the window system.
#pragma once

#include "display_driver.h"

#include <utility>

namespace display::qt {

// Prints the exception being handled on stderr. The last resort where an
// exception would otherwise unwind through Qt's event dispatch, which Qt does
// not survive; call it only from inside a catch block.
void ReportEscapedException(const char* where) noexcept;

// Calls the window system's EventSink for Qt's event handlers. No exception
// passes back into Qt, and the driver can tell whether window-system code is
// running further up the stack: a window destroyed from one of its own
// handlers must stay alive until that handler has returned.
class EventReporter {
public:
    void SetSink(EventSink* sink) { m_sink = sink; }
    bool InCallback() const { return m_depth > 0; }

    // Calls `call(sink)` if there is a sink.
    template <typename Call>
    void Report(const char* event, Call&& call) noexcept {
        if (m_sink == nullptr) {
            return;
        }
        ++m_depth;
        try {
            std::forward<Call>(call)(*m_sink);
        } catch (...) {
            ReportEscapedException(event);
        }
        --m_depth;
    }

private:
    EventSink* m_sink = nullptr;
    int m_depth = 0;
};

}  // namespace display::qt
