// What assistive technologies see of a list view's widget: a table.
#pragma once

#include <QAccessible>
#include <QString>

class QObject;

namespace display::qt {

// The accessibility factory (QAccessible::installFactory) for the list
// views' widgets (ReportView). Qt's own table interface finds a column's
// heading only through a cell of the first row (AT-SPI's GetColumnHeader
// asks the cell at row 0), so an empty list had no headings; this one
// gives them with no row at all. Its children are the headings, then the
// cells row by row, the order in which Qt's item views number the cells
// they report as focused or selected.
QAccessibleInterface* AccessibleTableInterface(const QString& className, QObject* object);

}  // namespace display::qt
