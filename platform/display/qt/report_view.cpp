#include "report_view.h"

#include "event_reporter.h"
#include "list_model.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace display::qt {
namespace {

// The row is the item: no cell draws a focus frame of its own.
class RowItemDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
    }
};

}  // namespace

ReportView::ReportView(EventReporter& reporter, WindowId window, const ListSource* rows, QWidget* parent)
    : QTableView(parent), reporter_(reporter), window_(window), model_(new ListModel(rows, this)) {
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

    setModel(model_);
    viewport()->installEventFilter(this);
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
    const int before = model_->columnCount();
    model_->InsertColumn(index, column);
    horizontalHeader()->resizeSection(std::clamp(index, 0, before), std::max(column.width, 0));
}

void ReportView::RowsInserted(int first, int count) {
    model_->RowsInserted(first, count);
}

void ReportView::RowsChanged(int first, int last) {
    model_->RowsChanged(first, last);
}

void ReportView::RowsRemoved(int first, int count) {
    model_->RowsRemoved(first, count);
}

int ReportView::RowAtPoint(QPoint client) {
    if (detached_ || !isVisible()) {
        return -1;
    }
    model_->Flush();  // the rows as the window system has them now
    const QPoint at = client - ViewportOrigin();
    if (!viewport()->rect().contains(at)) {
        return -1;
    }
    // A row is the whole width, also right of its last column.
    const int row = rowAt(at.y());
    return row >= 0 && model_->columnCount() > 0 ? row : -1;
}

QPoint ReportView::ViewportOrigin() const {
    // The list's client area starts inside the frame, above the header, as a
    // report list's does.
    return viewport()->geometry().topLeft() - contentsRect().topLeft();
}

void ReportView::Detach() {
    detached_ = true;
    model_->Detach();
}

bool ReportView::eventFilter(QObject* watched, QEvent* event) {
    // A double-click anywhere in the rows' area, on a row or below the last
    // one; QAbstractItemView::doubleClicked only fires on rows.
    if (watched == viewport() && event->type() == QEvent::MouseButtonDblClick && !detached_) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint client = mouse->position().toPoint() + ViewportOrigin();
        reporter_.Report("a double-click",
                         [&](EventSink& sink) { sink.OnDoubleClick(window_, client.x(), client.y()); });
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
    model_->Flush();
    QTableView::showEvent(event);
}

}  // namespace display::qt
