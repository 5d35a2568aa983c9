/*
 * Gives each test its own headless driver through SetDisplayDriver and builds the windows that
 * tests send messages to.
 */
#include "headless_display.h"

#include <memory>

namespace fixture {

void HeadlessDisplayTest::SetUp() {
    auto driver = std::make_unique<display::HeadlessDriver>();
    // Taken before the move, which leaves driver null.
    m_driver = driver.get();
    SetDisplayDriver(std::move(driver));
    m_recorder.Listen();
}

void HeadlessDisplayTest::TearDown() {
    SetDisplayDriver(nullptr);
    m_driver = nullptr;
}

HWND HeadlessDisplayTest::CreateTopLevel(LPCSTR caption, int width, int height) const {
    return CreateWindowExA(0, kRecordingClass, caption, WS_OVERLAPPEDWINDOW, 10, 20, width, height, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

HWND HeadlessDisplayTest::CreateChild(HWND parent, LPCSTR className, int id, int width, int height) const {
    // For a child window the menu argument carries the control id, widened to pointer size before
    // the cast.
    return CreateWindowExA(0, className, "", WS_CHILD | WS_VISIBLE, 5, 6, width, height, parent,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
}

}  // namespace fixture
