// A list view's widget: a classic report list over a ListModel.
#pragma once

#include "display_driver.h"

#include <QTableView>

namespace display::qt {

class EventReporter;
class ListModel;
class RowItemDelegate;

// A header with the columns' headings and one line per row, no grid, the
// whole row selected, no sorting and no editing; Home and End go to the first
// and last row, Left and Right scroll the columns (Ctrl+keypad plus sizes
// them to their texts), nothing scrolls sideways to a cell, a focus rectangle
// marks the current row, and a cell whose text is cut shows it in a tooltip,
// wrapped (Ctrl+F1 for the current cell); Ctrl+C copies the selected rows. A
// table view rather than a tree view: a tree keeps about 40 bytes per row and
// walks every row to lay them out, a table with fixed row heights about 12
// and no walk. Every row has one fixed height, so nothing asks for a row that
// is not drawn.
class ReportView final : public QTableView {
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
    // The whole text of a cell that does not show it whole (its tooltip's),
    // else nothing.
    QString CutText(const QModelIndex& index) const;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ShowCurrentCellTooltip();
    // Ctrl+C: each row a line, its cells' whole texts one after the other
    // with a tab between them.
    void CopyRows();
    // Repaints the whole width of the index's row, which the focus rectangle spans.
    void UpdateRow(const QModelIndex& index);
    // Where the rows' area (the viewport) starts in the client area.
    QPoint ViewportOrigin() const;
    // One line of text in the view's font, with the style's margins.
    void UpdateRowHeight();

    EventReporter& m_reporter;
    WindowId m_window;
    bool m_detached = false;
    // Whether assistive technologies were told of the current cell since the
    // view last got the focus.
    bool m_focusAnnounced = false;
    ListModel* m_model;                     // a child of this view
    RowItemDelegate* m_delegate = nullptr;  // likewise
};

}  // namespace display::qt
