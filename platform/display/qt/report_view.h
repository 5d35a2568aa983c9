// A list view's widget: a classic report list over a ListModel.
#pragma once

#include "display_driver.h"

#include <QTreeView>

namespace display::qt {

class EventReporter;
class ListModel;

// A header with the columns' headings and one line per row, the whole row
// selected, no tree decoration, no sorting and no editing. Every row has the
// same fixed height, so the view lays out and scrolls a million rows without
// asking for any row it does not draw.
class ReportView final : public QTreeView {
public:
    ReportView(EventReporter& reporter, WindowId window, const ListSource* rows, QWidget* parent);

    void InsertColumn(int index, const ColumnDesc& column);
    void RowsInserted(int first, int count);
    void RowsChanged(int first, int last);
    void RowsRemoved(int first, int count);
    // The row under a point of the list's client area, or -1.
    int RowAtPoint(QPoint client);
    // The window system destroyed the list: report nothing and read no rows.
    void Detach();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void updateGeometries() override;

private:
    // Where the rows' area (the viewport) starts in the client area.
    QPoint ViewportOrigin() const;

    EventReporter& reporter_;
    WindowId window_;
    bool detached_ = false;
    ListModel* model_;  // a child of this view
};

}  // namespace display::qt
