// The column and row headers of the data grid: sort marks, filter buttons,
// and size hints that need not measure every section again.

#include "components/widgets/DataGrid.h"

#include <QMouseEvent>
#include <QPainter>

namespace brel {

namespace {
// Width of the filter button at a section's right end; filterButtonRect, paintSection and
// sectionSizeFromContents share it, so the clickable area, the drawing and the reserved room
// match.
constexpr int FilterButtonWidth = 14;
// Room added to every section for the sort triangle, marked or not.
constexpr int SortMarkWidth = 10;
} // namespace

// ------------------------------------------------------------- GridHeader

GridHeader::GridHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(false);
    // Qt's indicator stays off; paintSection draws the mark from m_marks instead.
    setSortIndicatorShown(false);
}

void GridHeader::setSortMark(int section, SortMark mark)
{
    // Only one section carries a mark: setting one clears the rest, and None clears all.
    m_marks.clear();
    if (mark != SortMark::None)
        m_marks.insert(section, mark);
    viewport()->update();
}

SortMark GridHeader::sortMark(int section) const
{
    return m_marks.value(section, SortMark::None);
}

void GridHeader::setFiltered(int section, bool filtered)
{
    if (filtered)
        m_filtered.insert(section);
    else
        m_filtered.remove(section);
    viewport()->update();
}

bool GridHeader::isFiltered(int section) const
{
    return m_filtered.contains(section);
}

void GridHeader::setFilterButtons(bool on)
{
    m_filterButtons = on;
    viewport()->update();
}

QRect GridHeader::filterButtonRect(int section) const
{
    // An empty rect when buttons are off, for section -1 (logicalIndexAt off any section) or for a
    // hidden section, so a press there is never a button hit.
    if (!m_filterButtons || section < 0 || isSectionHidden(section))
        return {};
    // Viewport coordinates, which follow scrolling: a section at 100 and 80 wide gives a button
    // from 166 to 179, full height.
    const int right = sectionViewportPosition(section) + sectionSize(section);
    return QRect(right - FilterButtonWidth, 0, FilterButtonWidth, height());
}

QSize GridHeader::sizeHint() const
{
    // Working the hint out measures the caption of every section, and a
    // model reset throws Qt's own cached hint away.
    QString key(m_filterButtons ? QLatin1Char('1') : QLatin1Char('0'));
    // Per section the key gets a separator and, when shown, its caption, so hiding, showing or
    // renaming a section changes the key while a reset with the same captions does not.
    if (QAbstractItemModel *m = model()) {
        for (int i = 0; i < count(); ++i) {
            key += QChar(0x1f);
            if (!isSectionHidden(i))
                key += m->headerData(i, orientation()).toString();
        }
    }
    return m_hint.get(key, font(), [this] { return QHeaderView::sizeHint(); });
}

void GridHeader::changeEvent(QEvent *event)
{
    m_hint.changed(event);
    QHeaderView::changeEvent(event);
}

QSize GridHeader::sectionSizeFromContents(int logicalIndex) const
{
    QSize s = QHeaderView::sectionSizeFromContents(logicalIndex);
    // Widens Qt's measure so the caption is not covered by the mark and the button drawn over the
    // section's right end.
    s.rwidth() += SortMarkWidth + (m_filterButtons ? FilterButtonWidth : 0);
    return s;
}

void GridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // Qt's painting runs between its own save and restore so the painter state it leaves does not
    // reach the marks.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    int right = rect.right() - 2;
    if (m_filterButtons) {
        // Inside the reserved 14 pixels: 12 wide, with 2 pixels free above and below.
        const QRect button(rect.right() - FilterButtonWidth + 1, rect.top() + 2, FilterButtonWidth - 2,
                           rect.height() - 4);
        painter->fillRect(button, palette().button());
        const QColor ink =
            m_filtered.contains(logicalIndex) ? QColor(0, 0, 255) : palette().color(QPalette::ButtonText);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ink);
        const QPointF c = QRectF(button).center();
        painter->drawPolygon(QPolygonF({c + QPointF(-3.5, -2), c + QPointF(3.5, -2), c + QPointF(0, 2.5)}));
        // The sort mark then sits left of the button rather than under it.
        right = button.left() - 2;
    }
    const SortMark mark = sortMark(logicalIndex);
    if (mark != SortMark::None) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().color(QPalette::ButtonText));
        const QPointF c(right - 4, QRectF(rect).center().y());
        // Ascending points the triangle up, descending down.
        if (mark == SortMark::Ascending)
            painter->drawPolygon(QPolygonF({c + QPointF(-4, 2.5), c + QPointF(4, 2.5), c + QPointF(0, -3)}));
        else
            painter->drawPolygon(QPolygonF({c + QPointF(-4, -2.5), c + QPointF(4, -2.5), c + QPointF(0, 3)}));
    }
    painter->restore();
}

void GridHeader::mousePressEvent(QMouseEvent *event)
{
    const int section = logicalIndexAt(event->position().toPoint());
    // A left press on a button never reaches Qt's header handling, so it is no section click and
    // starts no move.
    if (event->button() == Qt::LeftButton && filterButtonRect(section).contains(event->position().toPoint())) {
        emit filterButtonClicked(section);
        event->accept();
        return;
    }
    QHeaderView::mousePressEvent(event);
}

// ---------------------------------------------------------- GridRowHeader

GridRowHeader::GridRowHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
{
    // As QTableView sets up its own row header.
    setSectionsClickable(true);
    setHighlightSections(true);
}

QSize GridRowHeader::sizeHint() const
{
    // Qt's own hint measures up to 200 numbers again after every reset; the
    // last one has the most digits, and digits are as wide as each other.
    const int n = count();
    int digits = 0;
    for (int v = n; v > 0; v /= 10)
        ++digits;
    // Keyed by digit count, so 500 and 999 rows share a hint and 1000 rows measure again; the
    // measure is the last section, or Qt's hint with no rows (zero digits).
    return m_hint.get(digits, font(),
                      [this, n] { return n > 0 ? sectionSizeFromContents(n - 1) : QHeaderView::sizeHint(); });
}

void GridRowHeader::changeEvent(QEvent *event)
{
    m_hint.changed(event);
    QHeaderView::changeEvent(event);
}

} // namespace brel
