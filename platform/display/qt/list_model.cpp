#include "list_model.h"

#include "event_reporter.h"

#include <QMetaObject>

#include <algorithm>
#include <string_view>

namespace display::qt {
namespace {

Qt::Alignment AlignmentOf(ColumnAlignment alignment) {
    switch (alignment) {
        case ColumnAlignment::Right: return Qt::AlignRight | Qt::AlignVCenter;
        case ColumnAlignment::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
        case ColumnAlignment::Left: break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// The most UTF-16 code units of a cell's text that Qt is given to measure,
// lay out, paint or show, the ellipsis included: more than a column shows
// across any screen. The window system keeps the whole text (the export
// writes it); Qt's text layout overflows on a text of some hundred million.
constexpr qsizetype kShownTextLimit = 4096;

// What a character of a cell's text is shown as: a control character, a
// line or paragraph separator as a space (the cell is one line, and a
// separator would hide the rest of it); an explicit bidirectional embedding
// or override as the isolate of its direction, and its end as the isolate's
// end. An override makes characters read in the other direction whatever
// they are (a URL's end can read as another URL); an isolate only lays its
// text out in its direction, each character in its own, and ends with the
// cell, so that a cell's controls cannot reorder the rest of its text.
QChar ShownCharacter(QChar c) {
    switch (c.unicode()) {
        case 0x0085:                           // next line
        case 0x2028:                           // line separator
        case 0x2029: return QLatin1Char(' ');  // paragraph separator
        case 0x202A:                           // left-to-right embedding
        case 0x202D: return QChar(0x2066);     // left-to-right override: left-to-right isolate
        case 0x202B:                           // right-to-left embedding
        case 0x202E: return QChar(0x2067);     // right-to-left override: right-to-left isolate
        case 0x202C: return QChar(0x2069);     // pop directional formatting: pop directional isolate
        default: return c.unicode() < 0x20 ? QLatin1Char(' ') : c;
    }
}

// The text Qt shows for a cell: one line, its characters as ShownCharacter
// gives them, cut with an ellipsis after kShownTextLimit - 1 code units, never
// between the two halves of a surrogate pair. Only the start of the UTF-8
// is converted, as much as can make kShownTextLimit code units (one takes
// at most three bytes).
QString ShownText(std::string_view utf8) {
    std::size_t length = std::min(utf8.size(), static_cast<std::size_t>(kShownTextLimit) * 3);
    while (length < utf8.size() && length > 0 && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80) {
        --length;  // not inside a UTF-8 sequence
    }
    QString shown = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(length));
    if (length < utf8.size() || shown.size() > kShownTextLimit) {
        qsizetype kept = std::min(shown.size(), kShownTextLimit - 1);
        if (kept > 0 && shown[kept - 1].isHighSurrogate()) {
            --kept;
        }
        shown.truncate(kept);
        shown += QChar(0x2026);  // …
    }
    for (QChar& c : shown) {
        c = ShownCharacter(c);
    }
    return shown;
}

}  // namespace

ListModel::ListModel(const ListSource* rows, QObject* parent) : QAbstractTableModel(parent), m_rows(rows) {
    // The window system may have filled the list before creating its window.
    m_needsReset = true;
    ScheduleFlush();
}

void ListModel::InsertColumn(int index, const ColumnDesc& column) {
    const int at = std::clamp(index, 0, static_cast<int>(m_columns.size()));
    const Column added{QString::fromUtf8(column.heading.data(), static_cast<qsizetype>(column.heading.size())),
                       AlignmentOf(column.alignment)};
    // The source has the column already; until the view is told, the
    // columns it knows keep their cells (see SourceColumn).
    m_columnBeingInserted = at;
    beginInsertColumns(QModelIndex(), at, at);
    m_columns.insert(m_columns.begin() + at, added);
    m_columnBeingInserted = -1;
    endInsertColumns();
}

void ListModel::RowsInserted(int first, int count) {
    if (count <= 0) {
        return;
    }
    if (m_insertedCount == 0) {
        m_insertedFirst = first;
        m_insertedCount = count;
    } else if (first >= m_insertedFirst && first <= m_insertedFirst + m_insertedCount) {
        m_insertedCount += count;  // inside or next to the block: still one block
    } else {
        m_needsReset = true;
    }
    if (m_changedLast >= m_changedFirst) {
        // The rows noted as changed may have moved: repaint all of them.
        m_changedFirst = 0;
        m_changedLast = SourceRowCount() - 1;
    }
    ScheduleFlush();
}

void ListModel::RowsChanged(int first, int last) {
    if (last < first) {
        return;
    }
    if (m_changedLast < m_changedFirst) {
        m_changedFirst = first;
        m_changedLast = last;
    } else {
        m_changedFirst = std::min(m_changedFirst, first);
        m_changedLast = std::max(m_changedLast, last);
    }
    ScheduleFlush();
}

void ListModel::RowsRemoved(int /*first*/, int count) {
    if (count > 0) {
        m_needsReset = true;
        ScheduleFlush();
    }
}

void ListModel::Flush() {
    m_flushScheduled = false;
    const int total = SourceRowCount();
    const bool oneBlockAdded = !m_needsReset && m_shownRows > 0 && m_insertedCount > 0 && m_insertedFirst >= 0 &&
                               m_insertedFirst <= m_shownRows && m_shownRows + m_insertedCount == total;
    const bool reset = !oneBlockAdded && (m_needsReset || m_insertedCount > 0 || total != m_shownRows);
    const int changedFirst = std::max(m_changedFirst, 0);
    const int changedLast = std::min(m_changedLast, total - 1);
    // The notes are taken between the announcement's begin and its end: up
    // to the announcement, the rows the view knows keep their data (see
    // SourceRow), after it the view has the source's rows.
    if (reset) {
        beginResetModel();
        TakeChanges(total);
        endResetModel();
    } else if (oneBlockAdded) {
        beginInsertRows(QModelIndex(), m_insertedFirst, m_insertedFirst + m_insertedCount - 1);
        TakeChanges(total);
        endInsertRows();
    } else {
        TakeChanges(total);
    }
    if (!reset && changedFirst <= changedLast && !m_columns.empty()) {
        emit dataChanged(index(changedFirst, 0), index(changedLast, columnCount() - 1), {Qt::DisplayRole});
    }
}

void ListModel::TakeChanges(int total) {
    m_shownRows = total;
    m_needsReset = false;
    m_insertedCount = 0;
    m_changedFirst = 0;
    m_changedLast = -1;
}

int ListModel::SourceRow(int row) const {
    const bool blockPending = !m_needsReset && m_insertedCount > 0;
    return blockPending && row >= m_insertedFirst ? row + m_insertedCount : row;
}

int ListModel::SourceColumn(int column) const {
    return m_columnBeingInserted >= 0 && column >= m_columnBeingInserted ? column + 1 : column;
}

void ListModel::Detach() {
    m_rows = nullptr;
    m_needsReset = true;
    Flush();
}

void ListModel::ScheduleFlush() {
    if (m_flushScheduled) {
        return;
    }
    m_flushScheduled = true;
    // Dropped with the model if it goes first.
    const auto flush = [this] { Flush(); };
    QMetaObject::invokeMethod(this, flush, Qt::QueuedConnection);
}

int ListModel::SourceRowCount() const {
    if (m_rows == nullptr) {
        return 0;
    }
    try {
        return std::max(m_rows->RowCount(), 0);
    } catch (...) {
        ReportEscapedException("the list's row count");
        return 0;
    }
}

int ListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_shownRows;
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant ListModel::CellDisplayText(int row, int column) const {
    std::string_view text;
    try {
        if (m_rows == nullptr || row >= m_rows->RowCount()) {
            return {};
        }
        text = m_rows->CellText(row, column);
    } catch (...) {
        ReportEscapedException("the list's cell text");
        return {};
    }
    return ShownText(text);
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_shownRows || index.column() >= columnCount()) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole: return CellDisplayText(SourceRow(index.row()), SourceColumn(index.column()));
        case Qt::TextAlignmentRole: return m_columns[static_cast<std::size_t>(index.column())].alignment.toInt();
        default: return {};
    }
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return {};
    }
    const Column& column = m_columns[static_cast<std::size_t>(section)];
    switch (role) {
        case Qt::DisplayRole: return column.heading;
        case Qt::TextAlignmentRole: return column.alignment.toInt();
        default: return {};
    }
}

QString ListModel::WholeText(int row, int column) const {
    if (row < 0 || row >= m_shownRows || column < 0 || column >= columnCount()) {
        return {};
    }
    try {
        const int sourceRow = SourceRow(row);
        if (m_rows == nullptr || sourceRow >= m_rows->RowCount()) {
            return {};
        }
        const std::string_view text = m_rows->CellText(sourceRow, SourceColumn(column));
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    } catch (...) {
        ReportEscapedException("the list's cell text");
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
