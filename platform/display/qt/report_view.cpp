#include "report_view.h"

#include "event_reporter.h"
#include "list_model.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace display::qt {
namespace {

// Whether a cell's text does not show whole: cut short with an ellipsis in
// its column, or the cell partly scrolled out of the list's view.
bool TextIsCut(const QStyleOptionViewItem& cell, const QAbstractItemView& view) {
    if (!view.viewport()->rect().contains(cell.rect)) {
        return true;
    }
    // Where the style draws the text, less the margin it keeps on either side.
    const QStyle* style = view.style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &cell, &view) + 1;
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, &view).adjusted(margin, 0, -margin, 0);
    return cell.fontMetrics.horizontalAdvance(cell.text) > text.width();
}

// The row is the item: no cell draws a focus frame of its own (the view
// draws one around the current row). A cell whose text is cut shows the
// whole text in a tooltip.
class RowItemDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip || view == nullptr) {
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        }
        QStyleOptionViewItem cell = option;
        if (index.isValid()) {
            initStyleOption(&cell, index);
        }
        if (index.isValid() && !cell.text.isEmpty() && TextIsCut(cell, *view)) {
            QToolTip::showText(event->globalPos(), cell.text, view->viewport(), option.rect);
        } else {
            QToolTip::hideText();
        }
        return true;
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
    }
};

}  // namespace

ReportView::ReportView(EventReporter& reporter, WindowId window, const ListSource* rows, QWidget* parent)
    : QTableView(parent), m_reporter(reporter), m_window(window), m_model(new ListModel(rows, this)) {
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    setSortingEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setItemDelegate(new RowItemDelegate(this));

    QHeaderView* heading = horizontalHeader();
    heading->setSectionsMovable(false);
    heading->setStretchLastSection(false);
    heading->setHighlightSections(false);
    heading->setSectionResizeMode(QHeaderView::Interactive);
    heading->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    heading->setSortIndicatorShown(false);

    QHeaderView* rowHeader = verticalHeader();
    rowHeader->hide();
    rowHeader->setSectionResizeMode(QHeaderView::Fixed);
    UpdateRowHeight();

    setModel(m_model);
    viewport()->installEventFilter(this);

    // The list has no label of its own: assistive technologies name it as
    // its window, by the caption.
    QWidget* topLevel = this->window();  // `window` is the window system's id here
    setAccessibleName(topLevel->windowTitle());
    topLevel->installEventFilter(this);
}

void ReportView::UpdateRowHeight() {
    QStyleOptionViewItem sample;
    initViewItemOption(&sample);
    sample.features |= QStyleOptionViewItem::HasDisplay;
    sample.text = QStringLiteral("Xg");
    const int height = style()->sizeFromContents(QStyle::CT_ItemViewItem, &sample, QSize(), this).height();
    verticalHeader()->setMinimumSectionSize(height);
    verticalHeader()->setDefaultSectionSize(height);
}

void ReportView::InsertColumn(int index, const ColumnDesc& column) {
    const int before = m_model->columnCount();
    m_model->InsertColumn(index, column);
    horizontalHeader()->resizeSection(std::clamp(index, 0, before), std::max(column.width, 0));
}

void ReportView::RowsInserted(int first, int count) {
    m_model->RowsInserted(first, count);
}

void ReportView::RowsChanged(int first, int last) {
    m_model->RowsChanged(first, last);
}

void ReportView::RowsRemoved(int first, int count) {
    m_model->RowsRemoved(first, count);
}

int ReportView::RowAtPoint(QPoint client) {
    if (m_detached || !isVisible()) {
        return -1;
    }
    m_model->Flush();  // the rows as the window system has them now
    const QPoint at = client - ViewportOrigin();
    if (!viewport()->rect().contains(at)) {
        return -1;
    }
    // A row is the whole width, also right of its last column.
    const int row = rowAt(at.y());
    return row >= 0 && m_model->columnCount() > 0 ? row : -1;
}

QPoint ReportView::ViewportOrigin() const {
    // The list's client area starts inside the frame, above the header, as a
    // report list's does.
    return viewport()->geometry().topLeft() - contentsRect().topLeft();
}

void ReportView::Detach() {
    m_detached = true;
    m_model->Detach();
}

QModelIndex ReportView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // Home and End go to the first and the last row, with Ctrl or without,
    // as in a report list; the current column stays.
    const int rows = m_model->rowCount();
    if ((action == MoveHome || action == MoveEnd) && rows > 0 && m_model->columnCount() > 0) {
        const int column = currentIndex().isValid() ? currentIndex().column() : std::max(columnAt(0), 0);
        return m_model->index(action == MoveHome ? 0 : rows - 1, column);
    }
    return QTableView::moveCursor(action, modifiers);
}

void ReportView::UpdateRow(const QModelIndex& index) {
    if (index.isValid()) {
        viewport()->update(0, rowViewportPosition(index.row()), viewport()->width(), rowHeight(index.row()));
    }
}

void ReportView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    UpdateRow(previous);
    UpdateRow(current);
}

void ReportView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    UpdateRow(currentIndex());
}

void ReportView::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    UpdateRow(currentIndex());
}

void ReportView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    // While the list has the focus, a focus rectangle marks the current row
    // across all its columns, whether the row is selected or not: the keys
    // that move without selecting (Ctrl with an arrow, Home or End) leave a
    // visible mark where they went.
    const QModelIndex current = currentIndex();
    const int columns = m_model->columnCount();
    if (!hasFocus() || !current.isValid() || columns == 0) {
        return;
    }
    const int left = columnViewportPosition(0);
    const int right = columnViewportPosition(columns - 1) + columnWidth(columns - 1);
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = QRect(left, rowViewportPosition(current.row()), right - left, rowHeight(current.row()));
    // Drawn whether the keyboard or the mouse moved the focus.
    focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
    const bool selected = selectionModel() != nullptr && selectionModel()->isRowSelected(current.row(), QModelIndex());
    focus.backgroundColor = palette().color(selected ? QPalette::Highlight : QPalette::Base);
    QPainter painter(viewport());
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
}

bool ReportView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && event->type() == QEvent::WindowTitleChange) {
        setAccessibleName(window()->windowTitle());
    }
    // A double-click with the left button anywhere in the rows' area, on a
    // row or below the last one (QAbstractItemView::doubleClicked only fires
    // on rows). A right-button double-click is another notification, which
    // the window system does not have the list send.
    if (watched == viewport() && event->type() == QEvent::MouseButtonDblClick && !m_detached &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint client = mouse->position().toPoint() + ViewportOrigin();
        m_reporter.Report("a double-click",
                          [&](EventSink& sink) { sink.OnDoubleClick(m_window, client.x(), client.y()); });
    }
    return QTableView::eventFilter(watched, event);
}

void ReportView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        UpdateRowHeight();
    }
}

void ReportView::showEvent(QShowEvent* event) {
    // The first frame already has the rows inserted so far.
    m_model->Flush();
    QTableView::showEvent(event);
}

}  // namespace display::qt
