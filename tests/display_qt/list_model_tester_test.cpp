// The list's item model under Qt's own QAbstractItemModelTester, which checks
// after every change the model reports that its counts, indexes, data and
// the announcements themselves agree (the rows around an insert keep their
// data, a removal takes away what it said, ...).
#include "driver_fixture.h"

#include <QAbstractItemModelTester>
#include <QTableView>

#include <string>
#include <vector>

namespace display::qt::testing {
namespace {

// Rows whose cells name their row and column at the time they were made, so
// that a row or column read from the wrong place shows other data.
class TableRows final : public ListSource {
public:
    int RowCount() const override { return static_cast<int>(cells.size()); }
    std::string_view CellText(int row, int column) const override {
        return cells.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
    }

    std::vector<std::vector<std::string>> cells;
};

class DisplayQtListModelTester : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        m_previousHandler = qInstallMessageHandler(&FailOnTesterReport);
        CreateDialog(true);
        driver->CreateWindow(kList, ListDesc(), &m_table);
        auto* list = WidgetOf<QTableView>(kList);
        ASSERT_NE(list, nullptr);
        m_model = list->model();
        // In Warning mode the tester reports each fault it finds as a warning
        // and goes on; the handler turns each one into a failure of the test.
        new QAbstractItemModelTester(m_model, QAbstractItemModelTester::FailureReportingMode::Warning, m_model);
    }

    void TearDown() override {
        DriverTest::TearDown();
        qInstallMessageHandler(m_previousHandler);
    }

    // As the window system does: the source changes first, then the driver is told.
    void InsertColumn(int index) {
        for (std::size_t row = 0; row < m_table.cells.size(); ++row) {
            auto& cells = m_table.cells[row];
            cells.insert(cells.begin() + index, "new column " + std::to_string(index) + " row " + std::to_string(row));
        }
        ++m_columns;
        driver->InsertColumn(kList, index, {"Column " + std::to_string(index), 80, ColumnAlignment::Left});
    }

    void InsertRows(int first, int count) {
        for (int i = 0; i < count; ++i) {
            std::vector<std::string> cells;
            for (int column = 0; column < m_columns; ++column) {
                cells.push_back("row " + std::to_string(m_nextRow) + " column " + std::to_string(column));
            }
            ++m_nextRow;
            m_table.cells.insert(m_table.cells.begin() + first + i, std::move(cells));
            driver->RowsInserted(kList, first + i, 1);
        }
    }

    void ChangeRows(int first, int last) {
        for (int row = first; row <= last; ++row) {
            m_table.cells[static_cast<std::size_t>(row)][0] += " (changed)";
        }
        driver->RowsChanged(kList, first, last);
    }

    void RemoveRows(int first, int count) {
        m_table.cells.erase(m_table.cells.begin() + first, m_table.cells.begin() + first + count);
        driver->RowsRemoved(kList, first, count);
    }

    void AddColumns(int count) {
        for (int i = 0; i < count; ++i) {
            InsertColumn(m_columns);
        }
    }

    // The model shows the source as it is now.
    void ExpectModelShowsTheRows() {
        ProcessEvents();
        ASSERT_EQ(m_model->rowCount(), m_table.RowCount());
        ASSERT_EQ(m_model->columnCount(), m_columns);
        for (int row = 0; row < m_table.RowCount(); ++row) {
            for (int column = 0; column < m_columns; ++column) {
                EXPECT_EQ(m_model->index(row, column).data().toString().toStdString(), m_table.CellText(row, column));
            }
        }
    }

    TableRows m_table;
    QAbstractItemModel* m_model = nullptr;
    int m_columns = 0;
    int m_nextRow = 0;

private:
    static void FailOnTesterReport(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type != QtDebugMsg && type != QtInfoMsg && context.category == std::string_view("qt.modeltest")) {
            ADD_FAILURE() << "QAbstractItemModelTester: " << message.toStdString();
        } else if (m_previousHandler != nullptr) {
            m_previousHandler(type, context, message);
        }
    }

    static inline QtMessageHandler m_previousHandler = nullptr;
};

TEST_F(DisplayQtListModelTester, EmptyList) {
    ExpectModelShowsTheRows();  // no columns, no rows
    AddColumns(3);
    ExpectModelShowsTheRows();  // columns, no rows
    RemoveRows(0, 0);
    driver->RowsInserted(kList, 0, 0);
    driver->RowsChanged(kList, 0, -1);
    ExpectModelShowsTheRows();
}

TEST_F(DisplayQtListModelTester, RowsInserted) {
    AddColumns(3);
    InsertRows(0, 5);  // before the view was told of any row
    ExpectModelShowsTheRows();
    InsertRows(0, 4);  // at the top one by one, as the program adds its rows
    ExpectModelShowsTheRows();
    InsertRows(9, 3);  // at the end
    ExpectModelShowsTheRows();
    InsertRows(4, 2);  // in the middle
    ExpectModelShowsTheRows();
    InsertRows(0, 1);  // in two places before the view is told
    InsertRows(8, 1);
    ExpectModelShowsTheRows();
}

TEST_F(DisplayQtListModelTester, RowsChanged) {
    AddColumns(3);
    InsertRows(0, 10);
    ExpectModelShowsTheRows();
    ChangeRows(2, 4);
    ExpectModelShowsTheRows();
    ChangeRows(0, 0);
    ChangeRows(9, 9);
    ExpectModelShowsTheRows();
    ChangeRows(3, 5);  // and then rows inserted above them, before the view is told
    InsertRows(0, 2);
    ExpectModelShowsTheRows();
}

TEST_F(DisplayQtListModelTester, RowsRemoved) {
    AddColumns(3);
    InsertRows(0, 10);
    ExpectModelShowsTheRows();
    RemoveRows(4, 1);
    ExpectModelShowsTheRows();
    RemoveRows(0, 2);
    InsertRows(0, 3);
    ExpectModelShowsTheRows();
    RemoveRows(0, m_table.RowCount());  // all of them, as the program empties its list
    ExpectModelShowsTheRows();
    InsertRows(0, 2);
    ExpectModelShowsTheRows();
}

TEST_F(DisplayQtListModelTester, ColumnsInserted) {
    // The tester checks for rows that the data around an insert stays where
    // it was; the same holds for columns.
    QVariant cellAfter;
    QObject::connect(m_model, &QAbstractItemModel::columnsAboutToBeInserted,
                     [&](const QModelIndex&, int first, int) { cellAfter = m_model->index(0, first).data(); });
    QObject::connect(m_model, &QAbstractItemModel::columnsInserted, [&](const QModelIndex&, int, int last) {
        EXPECT_EQ(m_model->index(0, last + 1).data(), cellAfter) << "the column that was at the insert";
    });
    AddColumns(2);
    InsertRows(0, 6);
    ExpectModelShowsTheRows();
    InsertColumn(0);  // in front, between and behind the columns there are
    InsertColumn(2);
    InsertColumn(4);
    ExpectModelShowsTheRows();
    InsertRows(0, 2);  // a column inserted while rows wait to be shown
    InsertColumn(1);
    ExpectModelShowsTheRows();
}

TEST_F(DisplayQtListModelTester, ListDestroyed) {
    AddColumns(3);
    InsertRows(0, 4);
    ExpectModelShowsTheRows();
    QAbstractItemModel* model = m_model;
    QObject::connect(model, &QAbstractItemModel::modelReset, [model] { EXPECT_EQ(model->rowCount(), 0); });
    driver->DestroyWindow(kList);
}

}  // namespace
}  // namespace display::qt::testing
