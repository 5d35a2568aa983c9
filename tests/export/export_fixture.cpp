/*
 * Runs the program's main dialog without a screen and lets a test act on it from inside. RunDialog
 * installs a fresh headless driver and queues a step that runs while the dialog idles: it fills
 * the list, calls the test, drains the queued input and notes the outcome. The two double-click
 * helpers need the handles in DialogRun, so they belong in that callback, while the dialog is
 * open.
 */
#include "export_fixture.h"

#include "VelmoraApp.h"
#include "commctrl.h"
#include "display_binding.h"
#include "resource.h"
#include "scripted_history.h"

#include <gtest/gtest.h>

DialogRun RunDialog(const std::vector<Row>& rows, const std::function<void(DialogRun&)>& whileOpen) {
    SetDisplayDriver(std::make_unique<display::HeadlessDriver>());
    display::HeadlessDriver* driver = display::HeadlessDriver::Instance();
    ScriptedHistoryService service(HistoryScript{});
    DialogRun run;
    driver->QueueIdleStep([&](display::HeadlessDriver& d) {
        run.dialog = reinterpret_cast<HWND>(d.NewestTopLevel());
        run.list = GetDlgItem(run.dialog, IDC_HISTORY_LIST);
        // Inserted from the last row up, each at the top, as the dialog does.
        for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
            LVITEMA item{};
            item.mask = LVIF_TEXT;
            item.pszText = const_cast<char*>(row->title.c_str());
            SendMessage(run.list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
            // iItem stays 0, so the address and the access time go to the row just inserted at the
            // top.
            item.iSubItem = 1;
            item.pszText = const_cast<char*>(row->url.c_str());
            SendMessage(run.list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
            item.iSubItem = 2;
            item.pszText = const_cast<char*>(row->lastAccess.c_str());
            SendMessage(run.list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        }
        // Boxes shown before the callback are counted here and left out of the result.
        const std::size_t boxesBefore = d.MessageBoxes().size();
        whileOpen(run);
        // Let queued input (a double-click) reach the dialog before it closes.
        while (d.QueuedInput() > 0) d.ProcessEvents(false);
        run.openAfterwards = IsWindow(run.dialog) != FALSE;
        run.rowsAfterwards = static_cast<int>(SendMessage(run.list, LVM_GETITEMCOUNT, 0, 0));
        run.boxes.assign(d.MessageBoxes().begin() + static_cast<std::ptrdiff_t>(boxesBefore), d.MessageBoxes().end());
    });
    // The dialog runs inside this call, so the step must be queued before it.
    theApp.InitInstance();
    return run;
}

void DoubleClickList(const DialogRun& run, int row) {
    display::HeadlessDriver* driver = display::HeadlessDriver::Instance();
    const int rows = static_cast<int>(SendMessage(run.list, LVM_GETITEMCOUNT, 0, 0));
    // With 3 rows, -1 gives the centre of row 5, clear of the last row, 2.
    const int y = row >= 0 ? display::HeadlessDriver::RowCenterY(row) : display::HeadlessDriver::RowCenterY(rows + 2);
    driver->QueueDoubleClick(reinterpret_cast<display::WindowId>(run.list), 30, y);
    while (driver->QueuedInput() > 0) driver->ProcessEvents(false);
}

LRESULT SendDoubleClickNotification(const DialogRun& run, UINT_PTR controlId) {
    NMITEMACTIVATE notify{};
    notify.hdr.hwndFrom = run.list;
    notify.hdr.idFrom = controlId;
    notify.hdr.code = NM_DBLCLK;
    // No row is named, as for a click on empty space.
    notify.iItem = -1;
    return SendMessage(run.dialog, WM_NOTIFY, controlId, reinterpret_cast<LPARAM>(&notify));
}
