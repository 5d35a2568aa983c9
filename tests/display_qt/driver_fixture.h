// A Qt driver driven directly, with a recording event sink and rows in a vector.
#pragma once

#include "display_driver.h"
#include "display_qt.h"
#include "program_name.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace display::qt::testing {

struct Event {
    enum class Kind { Close, KeyDown, DoubleClick, ShowState, Paint };
    Kind kind;
    WindowId window;
    Key key = Key::Return;
    int x = 0;
    int y = 0;
    ShowState state = ShowState::Normal;
};

// Records every event; `onEvent` lets a test act as the window system would,
// from inside the driver's event handling.
class RecordingSink final : public EventSink {
public:
    void OnCloseRequested(WindowId window) override { Record({Event::Kind::Close, window}); }
    void OnKeyDown(WindowId window, Key key) override { Record({Event::Kind::KeyDown, window, key}); }
    void OnDoubleClick(WindowId window, int x, int y) override { Record({Event::Kind::DoubleClick, window, {}, x, y}); }
    void OnShowStateChanged(WindowId window, ShowState state) override {
        Record({Event::Kind::ShowState, window, {}, 0, 0, state});
    }
    void OnPaint(WindowId window) override { Record({Event::Kind::Paint, window}); }

    std::vector<Event> Of(Event::Kind kind) const {
        std::vector<Event> found;
        for (const Event& event : events) {
            if (event.kind == kind) {
                found.push_back(event);
            }
        }
        return found;
    }

    std::vector<Event> events;
    std::function<void(const Event&)> onEvent;

private:
    void Record(const Event& event) {
        events.push_back(event);
        if (onEvent) {
            onEvent(event);
        }
    }
};

// Three columns per row, as the program's list has; counts the texts read.
class VectorRows final : public ListSource {
public:
    int RowCount() const override { return static_cast<int>(rows.size()); }
    std::string_view CellText(int row, int column) const override {
        ++cellTextCalls;
        return rows.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
    }

    std::vector<std::array<std::string, 3>> rows;
    mutable long cellTextCalls = 0;
};

class DriverTest : public ::testing::Test {
protected:
    static constexpr WindowId kDialog = 0x1000;
    static constexpr WindowId kList = 0x2000;
    static constexpr Rect kDialogBounds{40, 30, 40 + 760, 30 + 420};
    static constexpr Rect kListBounds{7, 7, 7 + 746, 7 + 406};

    void SetUp() override {
        base::SetApplicationId(TEST_APP_ID);  // before Qt starts, as the process entry does
        driver = CreateDriver();
        driver->SetEventSink(&sink);
    }

    void TearDown() override {
        driver.reset();
        EXPECT_EQ(QApplication::instance(), nullptr) << "the driver ends the Qt it started";
    }

    void CreateDialog(bool visible, bool minimizeBox = false) {
        WindowDesc desc;
        desc.kind = WindowKind::TopLevel;
        desc.caption = "Velmora";
        desc.bounds = kDialogBounds;
        desc.visible = visible;
        desc.hasCaption = true;
        desc.hasSystemMenu = true;
        desc.minimizeBox = minimizeBox;
        desc.modalFrame = true;
        desc.appWindow = true;
        desc.fontFace = "MS Shell Dlg";
        desc.fontPointSize = 8;
        driver->CreateWindow(kDialog, desc, nullptr);
    }

    // A visible list view in the dialog.
    static WindowDesc ListDesc(Rect bounds = kListBounds) {
        WindowDesc desc;
        desc.kind = WindowKind::ListView;
        desc.parent = kDialog;
        desc.bounds = bounds;
        desc.visible = true;
        return desc;
    }

    // The program's list: "Title" 200, "Url" 400, "Last Access" 110, left-aligned.
    void CreateList(Rect bounds = kListBounds) {
        WindowDesc desc = ListDesc(bounds);
        desc.border = true;
        driver->CreateWindow(kList, desc, &rows);
        driver->InsertColumn(kList, 0, {"Title", 200, ColumnAlignment::Left});
        driver->InsertColumn(kList, 1, {"Url", 400, ColumnAlignment::Left});
        driver->InsertColumn(kList, 2, {"Last Access", 110, ColumnAlignment::Left});
    }

    // Adds rows as the program does, each at the top of the list.
    void InsertRowsAtTop(int count) {
        for (int i = 0; i < count; ++i) {
            const int number = rows.RowCount();
            rows.rows.insert(rows.rows.begin(), {"Title " + std::to_string(number),
                                                 "https://example.org/" + std::to_string(number), "12:00:00 01/02/24"});
            driver->RowsInserted(kList, 0, 1);
        }
    }

    void ProcessEvents() {
        for (int i = 0; i < 3; ++i) {
            driver->ProcessEvents(false);
        }
    }

    template <typename Widget>
    Widget* WidgetOf(WindowId window) {
        return dynamic_cast<Widget*>(FindWidget(window));
    }

    RecordingSink sink;
    VectorRows rows;
    std::unique_ptr<Driver> driver;
};

}  // namespace display::qt::testing
