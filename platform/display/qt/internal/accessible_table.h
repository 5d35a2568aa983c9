// What assistive technologies see of a list view's widget: a table.
#pragma once

#include <QAccessible>
#include <QString>

class QAbstractItemView;
class QModelIndex;
class QObject;

namespace display::qt {

// The accessibility factory (QAccessible::installFactory) for the list
// views' widgets (ReportView). Qt's own table interface finds a column's
// heading only through a cell of the first row (AT-SPI's GetColumnHeader
// asks the cell at row 0), so an empty list had no headings; this one
// gives them with no row at all. Its children are the headings, then the
// cells row by row.
QAccessibleInterface* AccessibleTableInterface(const QString& className, QObject* object);

// Tells assistive technologies of an event (Focus, SelectionAdd,
// SelectionRemove) of one cell of a list view's widget, the cell numbered
// as the table above numbers its children. Qt's table view numbers the
// cells of its own events as if the hidden row header were a column, and
// so named another cell, or the table past the last rows: the view sends
// these instead.
void NotifyCellEvent(QAbstractItemView* view, QAccessible::Event type, const QModelIndex& cell);

}  // namespace display::qt
