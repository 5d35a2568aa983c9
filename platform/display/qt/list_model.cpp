#include "list_model.h"

#include "event_reporter.h"

#include <QMetaObject>

#include <algorithm>
#include <string_view>

namespace display::qt {
namespace {

Qt::Alignment AlignmentOf(ColumnAlignment alignment) {
    switch (alignment) {
        case ColumnAlignment::Right:
            return Qt::AlignRight | Qt::AlignVCenter;
        case ColumnAlignment::Center:
            return Qt::AlignHCenter | Qt::AlignVCenter;
        case ColumnAlignment::Left:
            break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

ListModel::ListModel(const ListSource* rows, QObject* parent) : QAbstractTableModel(parent), rows_(rows) {
    // The window system may have filled the list before creating its window.
    needsReset_ = true;
    ScheduleFlush();
}

void ListModel::InsertColumn(int index, const ColumnDesc& column) {
    const int at = std::clamp(index, 0, static_cast<int>(columns_.size()));
    const Column added{QString::fromUtf8(column.heading.data(), static_cast<qsizetype>(column.heading.size())),
                       AlignmentOf(column.alignment)};
    // The source has the column already; until the view is told, the
    // columns it knows keep their cells (see SourceColumn).
    columnBeingInserted_ = at;
    beginInsertColumns(QModelIndex(), at, at);
    columns_.insert(columns_.begin() + at, added);
    columnBeingInserted_ = -1;
    endInsertColumns();
}

void ListModel::RowsInserted(int first, int count) {
    if (count <= 0) {
        return;
    }
    if (insertedCount_ == 0) {
        insertedFirst_ = first;
        insertedCount_ = count;
    } else if (first >= insertedFirst_ && first <= insertedFirst_ + insertedCount_) {
        insertedCount_ += count;  // inside or next to the block: still one block
    } else {
        needsReset_ = true;
    }
    if (changedLast_ >= changedFirst_) {
        // The rows noted as changed may have moved: repaint all of them.
        changedFirst_ = 0;
        changedLast_ = SourceRowCount() - 1;
    }
    ScheduleFlush();
}

void ListModel::RowsChanged(int first, int last) {
    if (last < first) {
        return;
    }
    if (changedLast_ < changedFirst_) {
        changedFirst_ = first;
        changedLast_ = last;
    } else {
        changedFirst_ = std::min(changedFirst_, first);
        changedLast_ = std::max(changedLast_, last);
    }
    ScheduleFlush();
}

void ListModel::RowsRemoved(int /*first*/, int count) {
    if (count > 0) {
        needsReset_ = true;
        ScheduleFlush();
    }
}

void ListModel::Flush() {
    flushScheduled_ = false;
    const int total = SourceRowCount();
    const bool oneBlockAdded = !needsReset_ && shownRows_ > 0 && insertedCount_ > 0 &&
                               insertedFirst_ >= 0 && insertedFirst_ <= shownRows_ &&
                               shownRows_ + insertedCount_ == total;
    const bool reset = !oneBlockAdded && (needsReset_ || insertedCount_ > 0 || total != shownRows_);
    const int changedFirst = std::max(changedFirst_, 0);
    const int changedLast = std::min(changedLast_, total - 1);
    // The notes are taken between the announcement's begin and its end: up
    // to the announcement, the rows the view knows keep their data (see
    // SourceRow), after it the view has the source's rows.
    if (reset) {
        beginResetModel();
        TakeChanges(total);
        endResetModel();
    } else if (oneBlockAdded) {
        beginInsertRows(QModelIndex(), insertedFirst_, insertedFirst_ + insertedCount_ - 1);
        TakeChanges(total);
        endInsertRows();
    } else {
        TakeChanges(total);
    }
    if (!reset && changedFirst <= changedLast && !columns_.empty()) {
        emit dataChanged(index(changedFirst, 0), index(changedLast, columnCount() - 1), {Qt::DisplayRole});
    }
}

void ListModel::TakeChanges(int total) {
    shownRows_ = total;
    needsReset_ = false;
    insertedCount_ = 0;
    changedFirst_ = 0;
    changedLast_ = -1;
}

int ListModel::SourceRow(int row) const {
    const bool blockPending = !needsReset_ && insertedCount_ > 0;
    return blockPending && row >= insertedFirst_ ? row + insertedCount_ : row;
}

int ListModel::SourceColumn(int column) const {
    return columnBeingInserted_ >= 0 && column >= columnBeingInserted_ ? column + 1 : column;
}

void ListModel::Detach() {
    rows_ = nullptr;
    needsReset_ = true;
    Flush();
}

void ListModel::ScheduleFlush() {
    if (flushScheduled_) {
        return;
    }
    flushScheduled_ = true;
    // Dropped with the model if it goes first.
    QMetaObject::invokeMethod(
        this, [this] { Flush(); }, Qt::QueuedConnection);
}

int ListModel::SourceRowCount() const {
    if (rows_ == nullptr) {
        return 0;
    }
    try {
        return std::max(rows_->RowCount(), 0);
    } catch (...) {
        ReportEscapedException("the list's row count");
        return 0;
    }
}

int ListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shownRows_;
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ListModel::CellDisplayText(int row, int column) const {
    std::string_view text;
    try {
        if (rows_ == nullptr || row >= rows_->RowCount()) {
            return {};
        }
        text = rows_->CellText(row, column);
    } catch (...) {
        ReportEscapedException("the list's cell text");
        return {};
    }
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // A cell is one line: a line break or tab in the text shows as a space.
    for (QChar& c : shown) {
        if (c.unicode() < 0x20) {
            c = QLatin1Char(' ');
        }
    }
    return shown;
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= shownRows_ || index.column() >= columnCount()) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return CellDisplayText(SourceRow(index.row()), SourceColumn(index.column()));
        case Qt::TextAlignmentRole:
            return columns_[static_cast<std::size_t>(index.column())].alignment.toInt();
        default:
            return {};
    }
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return {};
    }
    const Column& column = columns_[static_cast<std::size_t>(section)];
    switch (role) {
        case Qt::DisplayRole:
            return column.heading;
        case Qt::TextAlignmentRole:
            return column.alignment.toInt();
        default:
            return {};
    }
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace display::qt
