#include "accessible_table.h"

#include "report_view.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTableView>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace display::qt {
namespace {

class AccessibleTable;

// The index of a cell among the table's children: the headings come first,
// then the cells row by row.
int ChildIndexOfCell(int row, int column, int columns) {
    return (row + 1) * columns + column;
}

// The window an item of the view is in, for the coordinates an assistive
// technology reads relative to it.
QWindow* WindowOf(const QTableView* view) {
    return view != nullptr ? view->window()->windowHandle() : nullptr;
}

// An item of the table without children of its own, a heading or a cell:
// what the two have alike. Each is also a table cell to assistive
// technologies, and its text cannot be changed through them.
class AccessibleTableItem : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    explicit AccessibleTableItem(ReportView* view) : m_view(view) {}

    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return WindowOf(m_view); }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
    void setText(QAccessible::Text /*t*/, const QString& /*text*/) override {}
    QAccessibleInterface* table() const override { return parent(); }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }

protected:
    QPointer<ReportView> m_view;
};

// The heading of one column. It also implements a cell's interface, for
// the table to give it where it is asked for a cell of the first row while
// there is none (see AccessibleTable::cellAt).
class AccessibleHeading final : public AccessibleTableItem {
public:
    AccessibleHeading(ReportView* view, int column) : AccessibleTableItem(view), m_column(column) {}

    bool isValid() const override { return m_view != nullptr && m_column < m_view->model()->columnCount(); }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }

    QString text(QAccessible::Text t) const override {
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Description)) {
            return {};
        }
        return m_view->model()->headerData(m_column, Qt::Horizontal, Qt::DisplayRole).toString();
    }

    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        const QHeaderView* header = m_view->horizontalHeader();
        const QRect section(header->sectionViewportPosition(m_column), 0, header->sectionSize(m_column),
                            header->height());
        return section.translated(header->viewport()->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = !isValid() || !m_view->horizontalHeader()->isVisible();
        return state;
    }

    // As a cell: its own heading, in a row that is not one of the table's.
    bool isSelected() const override { return false; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {const_cast<AccessibleHeading*>(this)}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }

private:
    int m_column;
};

// One cell: its text, where it is, and whether it is selected or current.
// A cell whose text does not show whole (its tooltip) has that text as its
// description, as a widget has its tooltip.
class AccessibleCell final : public AccessibleTableItem {
public:
    AccessibleCell(ReportView* view, int row, int column) : AccessibleTableItem(view), m_row(row), m_column(column) {}

    bool isValid() const override {
        return m_view != nullptr && m_row < m_view->model()->rowCount() && m_column < m_view->model()->columnCount();
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) {
            return {};
        }
        switch (t) {
            case QAccessible::Name: return Index().data(Qt::DisplayRole).toString();
            case QAccessible::Description: return m_view->CutText(Index());
            default: return {};
        }
    }

    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        return m_view->visualRect(Index()).translated(m_view->viewport()->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invisible = true;
            return state;
        }
        const QModelIndex index = Index();
        state.invisible = !m_view->viewport()->rect().intersects(m_view->visualRect(index));
        state.selectable = true;
        state.focusable = true;
        state.extSelectable = m_view->selectionMode() == QAbstractItemView::ExtendedSelection;
        state.selected = m_view->selectionModel()->isSelected(index);
        state.focused = m_view->selectionModel()->currentIndex() == index;
        return state;
    }

    bool isSelected() const override { return isValid() && m_view->selectionModel()->isSelected(Index()); }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }

private:
    QModelIndex Index() const { return m_view->model()->index(m_row, m_column); }

    int m_row;
    int m_column;
};

// The view as a table. Its items are made when first asked for and kept
// until the rows or columns change, so that each has one lasting identity.
class AccessibleTable final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit AccessibleTable(ReportView* view) : QAccessibleWidget(view, QAccessible::Table) {}
    ~AccessibleTable() override { ForgetItems(); }

    ReportView* View() const { return static_cast<ReportView*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface) {
            return static_cast<QAccessibleTableInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    // The headings first, then the cells row by row.
    int childCount() const override { return (rowCount() + 1) * columnCount(); }

    QAccessibleInterface* child(int index) const override {
        const int columns = columnCount();
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        if (const auto known = m_items.constFind(index); known != m_items.constEnd()) {
            return QAccessible::accessibleInterface(*known);
        }
        const int row = index / columns - 1;
        const int column = index % columns;
        QAccessibleInterface* item = row < 0 ? static_cast<QAccessibleInterface*>(new AccessibleHeading(View(), column))
                                             : new AccessibleCell(View(), row, column);
        m_items.insert(index, QAccessible::registerAccessibleInterface(item));
        return item;
    }

    int indexOfChild(const QAccessibleInterface* item) const override {
        const QAccessibleTableCellInterface* cell =
            item != nullptr ? const_cast<QAccessibleInterface*>(item)->tableCellInterface() : nullptr;
        if (cell == nullptr || cell->table() != this) {
            return -1;
        }
        return ChildIndexOfCell(cell->rowIndex(), cell->columnIndex(), columnCount());
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        const QTableView* view = View();
        const QHeaderView* header = view->horizontalHeader();
        const QPoint inHeader = header->viewport()->mapFromGlobal(QPoint(x, y));
        if (header->isVisible() && header->viewport()->rect().contains(inHeader)) {
            const int column = header->logicalIndexAt(inHeader);
            return column >= 0 ? child(column) : nullptr;
        }
        const QModelIndex index = view->indexAt(view->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? cellAt(index.row(), index.column()) : nullptr;
    }

    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = View()->currentIndex();
        return current.isValid() ? cellAt(current.row(), current.column()) : nullptr;
    }

    // A cell. While the list has no row, a column's heading stands in for
    // its first cell: AT-SPI finds a column's heading only through that cell.
    QAccessibleInterface* cellAt(int row, int column) const override {
        const int rows = rowCount();
        if (column < 0 || column >= columnCount() || row < 0 || (row >= rows && !(rows == 0 && row == 0))) {
            return nullptr;
        }
        return child(rows == 0 ? column : ChildIndexOfCell(row, column, columnCount()));
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QString columnDescription(int column) const override {
        return View()->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    QString rowDescription(int /*row*/) const override { return {}; }
    int columnCount() const override { return View()->model()->columnCount(); }
    int rowCount() const override { return View()->model()->rowCount(); }

    // The whole row is selected, every cell of it.
    int selectedCellCount() const override { return selectedRowCount() * columnCount(); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (int row : selectedRows()) {
            for (int column = 0; column < columnCount(); ++column) {
                cells.append(cellAt(row, column));
            }
        }
        return cells;
    }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    QList<int> selectedRows() const override {
        QList<int> rows;
        for (const QModelIndex& index : View()->selectionModel()->selectedRows()) {
            rows.append(index.row());
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    bool isRowSelected(int row) const override { return View()->selectionModel()->isRowSelected(row, QModelIndex()); }
    bool selectRow(int row) override { return SelectRow(row, QItemSelectionModel::Select); }
    bool unselectRow(int row) override { return SelectRow(row, QItemSelectionModel::Deselect); }

    // Columns are not selected on their own.
    int selectedColumnCount() const override { return 0; }
    QList<int> selectedColumns() const override { return {}; }
    bool isColumnSelected(int /*column*/) const override { return false; }
    bool selectColumn(int /*column*/) override { return false; }
    bool unselectColumn(int /*column*/) override { return false; }

    // Rows or columns came or went: the items made so far may stand where
    // others are now.
    void modelChange(QAccessibleTableModelChangeEvent* /*event*/) override { ForgetItems(); }

private:
    bool SelectRow(int row, QItemSelectionModel::SelectionFlag how) {
        if (row < 0 || row >= rowCount() || columnCount() == 0) {
            return false;
        }
        View()->selectionModel()->select(View()->model()->index(row, 0), how | QItemSelectionModel::Rows);
        return true;
    }

    void ForgetItems() {
        const QHash<int, QAccessible::Id> items = std::exchange(m_items, {});
        for (QAccessible::Id id : items) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    mutable QHash<int, QAccessible::Id> m_items;  // by child index
};

QList<QAccessibleInterface*> AccessibleCell::columnHeaderCells() const {
    QAccessibleInterface* table = parent();
    if (!isValid() || table == nullptr || !m_view->horizontalHeader()->isVisible()) {
        return {};
    }
    return {table->child(m_column)};
}

}  // namespace

QAccessibleInterface* AccessibleTableInterface(const QString& /*className*/, QObject* object) {
    auto* view = dynamic_cast<ReportView*>(object);
    return view != nullptr ? new AccessibleTable(view) : nullptr;
}

void NotifyCellEvent(QAbstractItemView* view, QAccessible::Event type, const QModelIndex& cell) {
    if (!QAccessible::isActive() || !cell.isValid()) {
        return;
    }
    QAccessibleEvent event(view, type);
    event.setChild(ChildIndexOfCell(cell.row(), cell.column(), cell.model()->columnCount()));
    QAccessible::updateAccessibility(&event);
}

}  // namespace display::qt
