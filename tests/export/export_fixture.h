// The main dialog run on the headless display with rows that a test puts
// into its list, in a scratch working directory (scratch.h).
#pragma once

#include "headless_driver.h"
#include "scratch.h"
#include "windows.h"

#include <functional>
#include <string>
#include <vector>

struct Row {
    std::string title;
    std::string url;
    std::string lastAccess;
};

// What happened while the dialog was open.
struct DialogRun {
    HWND dialog = nullptr;
    HWND list = nullptr;
    std::vector<display::MessageBoxRequest> boxes;  // shown while it was open
    bool openAfterwards = false;                    // still open once whileOpen was done
    int rowsAfterwards = -1;
};

// Runs the program with an empty history; once the dialog is open, fills the
// list with `rows` (row 0 first) and calls `whileOpen`, then closes.
DialogRun RunDialog(const std::vector<Row>& rows, const std::function<void(DialogRun&)>& whileOpen);

// A real double-click on the list, through the display: on the given row,
// or on empty space below the rows when row is -1.
void DoubleClickList(const DialogRun& run, int row);

// The notification a list sends its parent, sent by hand from any control id;
// returns the handler's result.
LRESULT SendDoubleClickNotification(const DialogRun& run, UINT_PTR controlId);
