// The Qt item model of a list view: a window onto the window system's rows.
#pragma once

#include "display_driver.h"

#include <QAbstractTableModel>
#include <QString>

#include <vector>

namespace display::qt {

// Reads the rows from the ListSource when the view draws them; holds no row
// and no text of its own. The window system reports each change (a million
// single-row inserts for a big list), and the model only notes it; the view
// is told once, at the next event processing or before it is first shown,
// with one insert when the changes add one block of rows, else a reset (as
// after a removal, which only ever empties the program's list). Until it is
// told of a block of new rows, the rows it knows keep their data.
class ListModel final : public QAbstractTableModel {
public:
    ListModel(const ListSource* rows, QObject* parent);

    void InsertColumn(int index, const ColumnDesc& column);
    void RowsInserted(int first, int count);
    void RowsChanged(int first, int last);
    void RowsRemoved(int first, int count);
    // Tells the view what changed since it last was told.
    void Flush();
    // The rows are about to go away: shows none from now on.
    void Detach();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // A cell's text as the window system has it, whole, for what the user
    // copies: not cut as Qt is given it.
    QString WholeText(int row, int column) const;

private:
    struct Column {
        QString heading;
        Qt::Alignment alignment;
    };

    void ScheduleFlush();
    // The view knows `total` rows from now on, and no change is pending.
    void TakeChanges(int total);
    int SourceRowCount() const;
    // Where a row or column the view knows is in the source: rows inserted
    // there in one block the view has not been told of yet, and a column
    // while its insertion is announced, are skipped, as the view does not
    // have them yet.
    int SourceRow(int row) const;
    int SourceColumn(int column) const;
    QVariant CellDisplayText(int row, int column) const;

    const ListSource* m_rows;
    std::vector<Column> m_columns;
    int m_shownRows = 0;  // the row count the view knows

    // Changes the view has not been told yet.
    bool m_flushScheduled = false;
    bool m_needsReset = false;
    int m_insertedFirst = 0;  // one block of new rows, while the inserts keep it one block
    int m_insertedCount = 0;
    int m_changedFirst = 0;
    int m_changedLast = -1;          // no rows changed while below m_changedFirst
    int m_columnBeingInserted = -1;  // while InsertColumn announces it
};

}  // namespace display::qt
