// Every test starts from an empty window system on a fresh headless driver,
// and can use a class of plain windows that record the messages they get.
#pragma once

#include "commctrl.h"
#include "display_binding.h"
#include "headless_driver.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace win32_testing {

inline display::WindowId Id(HWND hwnd) { return reinterpret_cast<display::WindowId>(hwnd); }

struct Delivered {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The class name of recording windows; they hand everything to DefWindowProc
// unless the test's `handler` answers first (returning true).
inline constexpr LPCSTR kRecordingClass = "RecordingWindow";

class HeadlessTest : public ::testing::Test {
protected:
    using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)>;

    void SetUp() override {
        auto driver = std::make_unique<display::HeadlessDriver>();
        driver_ = driver.get();
        SetDisplayDriver(std::move(driver));
        current_ = this;
        WNDCLASSA wc{};
        wc.lpfnWndProc = &RecordingProc;
        wc.lpszClassName = kRecordingClass;
        RegisterClassA(&wc);  // fails harmlessly once registered
    }

    void TearDown() override {
        SetDisplayDriver(nullptr);
        current_ = nullptr;
    }

    display::HeadlessDriver& Driver() { return *driver_; }

    HWND CreateTopLevel(LPCSTR caption = "Top", int width = 300, int height = 200) {
        return CreateWindowExA(0, kRecordingClass, caption, WS_OVERLAPPEDWINDOW, 10, 20, width, height, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
    }

    HWND CreateChild(HWND parent, LPCSTR className, int id, int width = 200, int height = 100) {
        return CreateWindowExA(0, className, "", WS_CHILD | WS_VISIBLE, 5, 6, width, height, parent,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
    }

    std::vector<Delivered> DeliveredOf(UINT message) const {
        std::vector<Delivered> found;
        for (const Delivered& d : delivered_) {
            if (d.message == message) found.push_back(d);
        }
        return found;
    }

    std::vector<Delivered> delivered_;
    Handler handler_;

private:
    static LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (current_ != nullptr) {
            current_->delivered_.push_back({hwnd, message, wParam, lParam});
            LRESULT result = 0;
            if (current_->handler_ && current_->handler_(hwnd, message, wParam, lParam, result)) return result;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }

    display::HeadlessDriver* driver_ = nullptr;
    static inline HeadlessTest* current_ = nullptr;
};

}  // namespace win32_testing
