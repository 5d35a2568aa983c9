#include "program_dialog.h"

#include "VelmoraApp.h"
#include "commctrl.h"
#include "display_binding.h"
#include "resource.h"

#include <memory>

namespace fixture {

namespace {

display::WindowId Id(HWND hwnd) {
    return reinterpret_cast<display::WindowId>(hwnd);
}

void DeliverQueuedInput(display::HeadlessDriver& driver) {
    while (driver.QueuedInput() > 0) driver.ProcessEvents(false);
}

// Read through the display, so that the fixture sends the dialog nothing:
// a test's table of the messages it got has the program's alone.
int RowCount(const DialogRun& run) {
    return static_cast<int>(run.driver->ListRows(Id(run.list)).size());
}

}  // namespace

DialogRun RunProgramDialog(const HistoryScript& script, const std::function<void(DialogRun&)>& whileOpen) {
    SetDisplayDriver(std::make_unique<display::HeadlessDriver>());
    DialogRun run;
    run.driver = display::HeadlessDriver::Instance();
    const ScriptedHistoryService service(script);
    run.driver->QueueIdleStep([&](display::HeadlessDriver& driver) {
        run.dialog = reinterpret_cast<HWND>(driver.NewestTopLevel());
        run.list = GetDlgItem(run.dialog, IDC_HISTORY_LIST);
        run.caption = driver.Find(Id(run.dialog))->caption;
        run.rows = driver.ListRows(Id(run.list));
        if (const auto* list = driver.Find(Id(run.list))) {
            run.columns = list->columns;
            run.columnsAtFirstRow = list->columnsAtFirstRow;
        }
        const std::size_t boxesBefore = driver.MessageBoxes().size();
        if (whileOpen) whileOpen(run);
        DeliverQueuedInput(driver);
        run.openAfterwards = IsWindow(run.dialog) != FALSE;
        run.rowsAfterwards = RowCount(run);
        run.boxes.assign(driver.MessageBoxes().begin() + static_cast<std::ptrdiff_t>(boxesBefore),
                         driver.MessageBoxes().end());
    });
    run.initInstance = theApp.InitInstance();
    return run;
}

void InsertRows(const DialogRun& run, const ListRows& rows) {
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        for (std::size_t column = 0; column < row->size(); ++column) {
            item.iSubItem = static_cast<int>(column);
            item.pszText = const_cast<char*>((*row)[column].c_str());
            SendMessage(run.list, column == 0 ? LVM_INSERTITEMA : LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        }
    }
}

void DoubleClickList(const DialogRun& run, int row) {
    const int y = display::HeadlessDriver::RowCenterY(row >= 0 ? row : RowCount(run) + 2);
    run.driver->QueueDoubleClick(Id(run.list), 30, y);
    DeliverQueuedInput(*run.driver);
}

}  // namespace fixture
