// Every test starts from an empty window system on a fresh headless driver,
// with a recorder of what the recording windows get; at the end no driver
// is left.
#pragma once

#include "display_binding.h"
#include "headless_driver.h"
#include "message_recorder.h"
#include "windows.h"

#include <gtest/gtest.h>

namespace fixture {

inline display::WindowId Id(HWND hwnd) {
    return reinterpret_cast<display::WindowId>(hwnd);
}

class HeadlessDisplayTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    display::HeadlessDriver& Driver() const { return *m_driver; }

    // Recording windows: a top-level one at (10, 20), hidden, and a visible
    // child at (5, 6) with its control id.
    HWND CreateTopLevel(LPCSTR caption = "Top", int width = 300, int height = 200) const;
    HWND CreateChild(HWND parent, LPCSTR className, int id, int width = 200, int height = 100) const;

    MessageRecorder m_recorder;

private:
    display::HeadlessDriver* m_driver = nullptr;
};

}  // namespace fixture
