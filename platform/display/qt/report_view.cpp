#include "report_view.h"

#include "event_reporter.h"
#include "list_model.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace display::qt {
namespace {

// Gives every row the height of one line of text in the view's font, without
// looking at the row: the view measures one row and uses that for all.
class FixedHeightDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(RowHeight(option));
        return size;
    }

private:
    int RowHeight(const QStyleOptionViewItem& option) const {
        if (rowHeight_ == 0) {
            QStyleOptionViewItem sample = option;
            sample.features |= QStyleOptionViewItem::HasDisplay;
            sample.text = QStringLiteral("Xg");
            const QWidget* widget = option.widget;
            const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
            rowHeight_ = style->sizeFromContents(QStyle::CT_ItemViewItem, &sample, QSize(), widget).height();
        }
        return rowHeight_;
    }

    mutable int rowHeight_ = 0;
};

}  // namespace

ReportView::ReportView(EventReporter& reporter, WindowId window, const ListSource* rows, QWidget* parent)
    : QTreeView(parent), reporter_(reporter), window_(window), model_(new ListModel(rows, this)) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAllColumnsShowFocus(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setItemDelegate(new FixedHeightDelegate(this));

    QHeaderView* heading = header();
    heading->setSectionsMovable(false);
    heading->setStretchLastSection(false);
    heading->setSectionResizeMode(QHeaderView::Interactive);
    heading->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    heading->setSortIndicatorShown(false);

    setModel(model_);
    viewport()->installEventFilter(this);
}

void ReportView::InsertColumn(int index, const ColumnDesc& column) {
    const int before = model_->columnCount();
    model_->InsertColumn(index, column);
    header()->resizeSection(std::clamp(index, 0, before), std::max(column.width, 0));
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
    QModelIndex index = indexAt(at);
    // A row is the whole width, also right of its last column.
    const int lastColumn = header()->logicalIndex(header()->count() - 1);
    if (!index.isValid() && lastColumn >= 0 && at.x() >= header()->sectionViewportPosition(lastColumn)) {
        index = indexAt(QPoint(header()->sectionViewportPosition(lastColumn), at.y()));
    }
    return index.isValid() ? index.row() : -1;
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
        reporter_.Report("a double-click", [&](EventSink& sink) { sink.OnDoubleClick(window_, client.x(), client.y()); });
    }
    return QTreeView::eventFilter(watched, event);
}

void ReportView::showEvent(QShowEvent* event) {
    // The first frame already has the rows inserted so far.
    model_->Flush();
    QTreeView::showEvent(event);
    updateGeometries();
}

void ReportView::updateGeometries() {
    // QTreeView lays out every row to size its scroll bars; a hidden list
    // waits for its first show, so that filling it costs nothing per row.
    if (isVisible()) {
        QTreeView::updateGeometries();
    }
}

}  // namespace display::qt
