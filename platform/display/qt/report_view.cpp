#include "report_view.h"

#include "accessible_table.h"
#include "event_reporter.h"
#include "list_model.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelection>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <vector>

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

// A tooltip wraps its text at about 80 characters, in no more than
// kTooltipLines lines, and within the screen.
constexpr int kTooltipLineChars = 80;
constexpr int kTooltipLines = 12;

// A tooltip's rich text: the cell's text shown literally (a page title may
// look like markup), wrapped at word boundaries or, for a word too long for
// a line (an address), anywhere; a text that goes on past the last line
// ends with an ellipsis there.
QString TooltipText(const QString& text, const QRect& screen) {
    const QFont font = QToolTip::font();
    const QFontMetrics metrics(font);
    const int width = std::max(std::min(metrics.averageCharWidth() * kTooltipLineChars, screen.width() * 3 / 4), 1);
    const int lines = std::clamp(screen.height() / 2 / std::max(metrics.lineSpacing(), 1), 1, kTooltipLines);

    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList shown;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (shown.size() == lines - 1) {
            const QString rest = text.mid(line.textStart());
            shown += metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        shown += text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return QStringLiteral("<p style=\"white-space:pre\">") + shown.join(QLatin1Char('\n')).toHtmlEscaped() +
           QStringLiteral("</p>");
}

// The direction a text reads in: that of its first letter of a strong
// direction, wherever it is (also inside an isolate or an embedding, which
// wrap a whole title as readily as a part of one).
Qt::LayoutDirection ReadingDirection(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        switch (QChar::direction(c)) {
            case QChar::DirL: return Qt::LeftToRight;
            case QChar::DirR:
            case QChar::DirAL: return Qt::RightToLeft;
            default: break;
        }
    }
    return Qt::LeftToRight;
}

}  // namespace

// The row is the item: no cell draws a focus frame of its own (the view
// draws one around the current row). A cell whose text is cut shows the
// whole text in a tooltip.
class RowItemDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The whole text of a cell that does not show it whole, else nothing.
    QString CutText(const QAbstractItemView& view, QStyleOptionViewItem cell, const QModelIndex& index) const {
        if (!index.isValid()) {
            return {};
        }
        initStyleOption(&cell, index);
        return !cell.text.isEmpty() && TextIsCut(cell, view) ? cell.text : QString();
    }

    // Shows the cell's tooltip at a point of the screen, while the pointer
    // stays in the cell's shown part, or hides the one shown when the cell
    // has none.
    void ShowTooltip(QAbstractItemView& view, const QStyleOptionViewItem& option, const QModelIndex& index, QPoint at,
                     const QRect& shownPart) const {
        const QString text = CutText(view, option, index);
        if (text.isEmpty()) {
            QToolTip::hideText();
            return;
        }
        const QRect screen = view.screen() != nullptr ? view.screen()->availableGeometry() : QRect(0, 0, 800, 600);
        QToolTip::showText(at, TooltipText(text, screen), view.viewport(), shownPart);
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip || view == nullptr) {
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        }
        ShowTooltip(*view, option, index, event->globalPos(), option.rect);
        return true;
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
        // A right-to-left title is laid out right to left, at the column's
        // own edge: cut, it ends with the ellipsis on its left, where its
        // reading ends (in the list's left-to-right layout the ellipsis went
        // right, where a reader starts).
        if (ReadingDirection(option->text) == Qt::RightToLeft) {
            option->direction = Qt::RightToLeft;
            option->displayAlignment |= Qt::AlignAbsolute;
        }
    }
};

namespace {

// A cell's text on one line of the copied rows: its own line breaks and
// tabs (any control character) become spaces, as the list shows them.
QString CopiedCell(QString text) {
    for (QChar& c : text) {
        if (c.unicode() < 0x20) {
            c = QLatin1Char(' ');
        }
    }
    return text;
}

// The relative luminance of a colour, and the contrast ratio of two (WCAG 2).
double Luminance(const QColor& colour) {
    const auto linear = [](float channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double lighter = std::max(Luminance(a), Luminance(b));
    const double darker = std::min(Luminance(a), Luminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}

// The focus rectangle's colour on a row's background: the row's text colour,
// which a palette makes stand out from that background, unless it stands
// out less than 3:1 (what a user interface component needs to be seen);
// then black or white, whichever stands out more.
QColor FocusRectColour(const QColor& text, const QColor& background) {
    constexpr double kLeastContrast = 3.0;
    if (ContrastRatio(text, background) >= kLeastContrast) {
        return text;
    }
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
}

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
    m_delegate = new RowItemDelegate(this);
    setItemDelegate(m_delegate);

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

void ReportView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // A report list scrolls to a row, never sideways to a cell: Qt's item
    // views scroll to the clicked or current cell, which would cut off the
    // titles whenever a cell of the wide address column is clicked. The
    // sideways position is put back without the view hearing of the change.
    QScrollBar* sideways = horizontalScrollBar();
    const int position = sideways->value();
    const QSignalBlocker quiet(sideways);
    QTableView::scrollTo(index, hint);
    sideways->setValue(position);
}

QString ReportView::CutText(const QModelIndex& index) const {
    QStyleOptionViewItem cell;
    initViewItemOption(&cell);
    cell.rect = visualRect(index);
    return m_delegate->CutText(*this, cell, index);
}

void ReportView::keyPressEvent(QKeyEvent* event) {
    // A key hides a shown tooltip (Qt hides one only at the pointer's moves
    // on this platform); Escape then does nothing more, as it closes a popup
    // before its window.
    const bool modifierOnly = event->key() >= Qt::Key_Shift && event->key() <= Qt::Key_ScrollLock;
    if (!modifierOnly && QToolTip::isVisible()) {
        QToolTip::hideText();
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
    }
    // Left and Right scroll the columns sideways, as in a report list; the
    // current row stays (the whole row is the item, not one of its cells).
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        horizontalScrollBar()->triggerAction(event->key() == Qt::Key_Left ? QAbstractSlider::SliderSingleStepSub
                                                                          : QAbstractSlider::SliderSingleStepAdd);
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        CopyRows();
        event->accept();
        return;
    }
    // Ctrl with plus (the keypad's, as in a report list) sizes every column
    // to its texts, those of the rows in view and about a thousand more, as
    // Qt reads them: what the mouse does at the column dividers.
    if (event->key() == Qt::Key_Plus && (event->modifiers() & Qt::ControlModifier) != 0) {
        horizontalHeader()->resizeSections(QHeaderView::ResizeToContents);
        event->accept();
        return;
    }
    // Ctrl+F1 shows the current cell's tooltip, as the keyboard asks for
    // a tooltip in desktop toolkits.
    if (event->key() == Qt::Key_F1 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        ShowCurrentCellTooltip();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ReportView::ShowCurrentCellTooltip() {
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        return;
    }
    scrollTo(current);
    // Below the cell's shown part, or the row's when the cell is scrolled
    // out sideways.
    const QRect row(0, rowViewportPosition(current.row()), viewport()->width(), rowHeight(current.row()));
    QRect shown = visualRect(current) & viewport()->rect();
    if (shown.isEmpty()) {
        shown = row & viewport()->rect();
    }
    QStyleOptionViewItem cell;
    initViewItemOption(&cell);
    cell.rect = visualRect(current);
    m_delegate->ShowTooltip(*this, cell, current, viewport()->mapToGlobal(shown.bottomLeft()), shown);
}

void ReportView::CopyRows() {
    // The selected rows, top to bottom, or the current row while none is.
    std::vector<int> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            rows.push_back(row);
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty() && currentIndex().isValid()) {
        rows.push_back(currentIndex().row());
    }
    if (rows.empty()) {
        return;
    }
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(rows.size()));
    for (int row : rows) {
        QStringList cells;
        for (int column = 0; column < m_model->columnCount(); ++column) {
            cells += CopiedCell(m_model->WholeText(row, column));
        }
        lines += cells.join(QLatin1Char('\t'));
    }
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

void ReportView::UpdateRow(const QModelIndex& index) {
    if (index.isValid()) {
        viewport()->update(0, rowViewportPosition(index.row()), viewport()->width(), rowHeight(index.row()));
    }
}

// QTableView's own currentChanged and selectionChanged only add
// accessibility events, with cells numbered as the driver's table interface
// does not number them (see NotifyCellEvent): the view skips them and sends
// its own.
void ReportView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous);
    UpdateRow(previous);
    UpdateRow(current);
    if (hasFocus() && current.isValid()) {
        NotifyCellEvent(this, QAccessible::Focus, current);
        m_focusAnnounced = true;
    }
}

void ReportView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QAbstractItemView::selectionChanged(selected, deselected);
    // One event each way, as Qt's views send, for a cell in the current
    // column: the row that lost the selection first, then the one that has
    // it, the current row if it is one of them.
    const QModelIndex current = currentIndex();
    const int column = current.isValid() ? current.column() : 0;
    const auto rowToName = [&](const QItemSelection& rows) {
        int first = -1;
        for (const QItemSelectionRange& range : rows) {
            if (current.isValid() && current.row() >= range.top() && current.row() <= range.bottom()) {
                return current.row();
            }
            first = first < 0 ? range.top() : std::min(first, range.top());
        }
        return first;
    };
    if (const int row = rowToName(deselected); row >= 0) {
        NotifyCellEvent(this, QAccessible::SelectionRemove, m_model->index(row, column));
    }
    if (const int row = rowToName(selected); row >= 0) {
        NotifyCellEvent(this, QAccessible::SelectionAdd, m_model->index(row, column));
    }
}

void ReportView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    UpdateRow(currentIndex());
    // Qt tells assistive technologies that the list itself has the focus
    // once this returns; then the current cell is told, unless a move of the
    // current cell (the click that gave the focus) has told it since.
    m_focusAnnounced = false;
    const auto announceCurrentCell = [this] {
        if (hasFocus() && !m_focusAnnounced) {
            NotifyCellEvent(this, QAccessible::Focus, currentIndex());
            m_focusAnnounced = true;
        }
    };
    QMetaObject::invokeMethod(this, announceCurrentCell, Qt::QueuedConnection);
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
    const QRect row(left, rowViewportPosition(current.row()), right - left, rowHeight(current.row()));
    // Drawn whether the keyboard or the mouse moved the focus: a solid line
    // in the colour that stands out from the row's background.
    const bool selected = selectionModel() != nullptr && selectionModel()->isRowSelected(current.row(), QModelIndex());
    const QPalette& colours = palette();
    const QColor line =
        selected ? FocusRectColour(colours.color(QPalette::HighlightedText), colours.color(QPalette::Highlight))
                 : FocusRectColour(colours.color(QPalette::Text), colours.color(QPalette::Base));
    QPainter painter(viewport());
    painter.setPen(QPen(line, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(row.adjusted(0, 0, -1, -1));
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
