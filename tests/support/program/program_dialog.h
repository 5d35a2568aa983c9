// The program's main dialog, run as the program runs it (its application's
// InitInstance) on a fresh headless display with a scripted history
// service, in the working directory of the caller. A test looks at the
// dialog and acts on it once it waits for input. The tests of the program
// and of its export share it; it is a function, not a test fixture, so that
// a child process of a death test can run it too.
#pragma once

#include "headless_driver.h"
#include "scripted_history.h"
#include "windows.h"

#include <functional>
#include <string>
#include <vector>

namespace fixture {

// A list's rows, each with one text per column.
using ListRows = std::vector<std::vector<std::string>>;

// What a test saw of the dialog and what became of it.
struct DialogRun {
    display::HeadlessDriver* driver = nullptr;  // the display until the next run

    // Once it first waited for input, before whileOpen.
    HWND dialog = nullptr;
    HWND list = nullptr;
    std::string caption;
    ListRows rows;
    std::vector<display::ColumnDesc> columns;
    int columnsAtFirstRow = -1;

    // Once whileOpen and the input it queued were done.
    bool openAfterwards = false;
    int rowsAfterwards = -1;
    std::vector<display::MessageBoxRequest> boxes;  // shown while whileOpen ran (all: driver)

    BOOL initInstance = TRUE;  // what the application's InitInstance returned
};

// Runs the program's start-up with `script` as the history service.
// whileOpen runs once the dialog waits for input, and the input it queues
// is delivered before the run goes on; then, unless it has ended, the
// display closes it as its close button would.
DialogRun RunProgramDialog(const HistoryScript& script, const std::function<void(DialogRun&)>& whileOpen = {});

// Puts rows into the run's list as the dialog puts its entries there: from
// the last up, each inserted at the top, its texts given column by column.
void InsertRows(const DialogRun& run, const ListRows& rows);

// A real double-click on the list, through the display, delivered at once:
// on the given row, or on empty space below the rows when row is -1.
void DoubleClickList(const DialogRun& run, int row);

}  // namespace fixture
