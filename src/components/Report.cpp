/*
 * Lays out a banded report over a data set once and then draws its pages on demand. prepare()
 * collects the named labels, runs beforeStart, and places the title, then for each row its group
 * header, detail and group footer as the group value changes, then the summary. place() records
 * each band's kind, row, top and a copy of the named-label texts, and starts a new page where a
 * band does not fit. drawPage, print, writePdf and pageTexts walk the placements of one page, the
 * range between two entries of m_pageStart, and resolve each item's text through itemText when
 * they draw. Before the first prepare() there are no pages, so drawing does nothing.
 */
#include "components/Report.h"

#include "datastore/DataSet.h"
#include "datastore/Money.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

namespace brel {

namespace {

/// Thin line of the frames, in millimetres.
constexpr double FrameLine = 0.25;

// Formats a value for a number pattern whose unit has already been split off. A null value gives
// nothing for "0" and "0.####" and a formatted zero Money for the other patterns; "0.####" uses
// Money's plain text, and every other pattern goes through Money::format, with doubles converted
// first.
QString numberText(const QVariant &value, const QString &pattern)
{
    // Nothing stored: amounts read as zero, counts, areas and plain amounts as nothing.
    const bool plain = pattern == QLatin1String("0.####");
    if (value.isNull())
        return pattern == QLatin1String("0") || plain ? QString() : Money().format(pattern);
    if (plain) {
        return value.metaType() == QMetaType::fromType<Money>() ? value.value<Money>().toString()
                                                                : Money::fromDouble(value.toDouble()).toString();
    }
    if (pattern == QLatin1String("0")) {
        const double number =
            value.metaType() == QMetaType::fromType<Money>() ? value.value<Money>().toDouble() : value.toDouble();
        // llround rounds halves away from zero, so 2.5 gives "3" and -2.5 gives "-3".
        return QString::number(qint64(std::llround(number)));
    }
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>().format(pattern);
    return Money::fromDouble(value.toDouble()).format(pattern);
}

// The first word of a format must be one of these for formatValue to treat the value as a number;
// any other word makes the whole format fall back to plainText.
bool isNumberPattern(const QString &pattern)
{
    return pattern == QLatin1String("0") || pattern == QLatin1String("#0.00") || pattern == QLatin1String("#.##") ||
           pattern == QLatin1String("%0.2f") || pattern == QLatin1String("0.0000") ||
           pattern == QLatin1String("0.####");
}

// Any value that is neither a date nor a date-time is read as text whose first ten characters must
// be yyyy-MM-dd, so "2003-01-01 08:30:00" gives 2003-01-01. Anything else yields an invalid date,
// which formatValue prints as nothing.
QDate dateOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return value.toDateTime().date();
    if (value.metaType() == QMetaType::fromType<QDate>())
        return value.toDate();
    const QString text = value.toString();
    return QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
}

// Used when there is no format, or when the format is not recognised.
QString plainText(const QVariant &value)
{
    if (value.isNull())
        return QString();
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>().toString();
    if (value.metaType() == QMetaType::fromType<QDate>())
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return value.toString();
}

} // namespace

// field and memo start from this and then override the kind, so every item kind shares the
// defaults set here.
ReportItem ReportItem::label(const QRectF &mm, const QString &text, double points, bool bold, Qt::Alignment align)
{
    ReportItem item;
    item.kind = Kind::Label;
    item.mm = mm;
    item.text = text;
    item.points = points;
    item.bold = bold;
    item.align = align;
    return item;
}

ReportItem ReportItem::field(const QRectF &mm, const QString &field, const QString &format, double points,
                             Qt::Alignment align)
{
    // The field's name is kept in text, and itemText looks the value up by that name at draw time.
    ReportItem item = label(mm, field, points, false, align);
    item.kind = Kind::Field;
    item.format = format;
    return item;
}

ReportItem ReportItem::memo(const QRectF &mm, const QString &field, double points)
{
    // The alignment is forced to the top left; the word wrap is added only when drawBand draws the
    // item.
    ReportItem item = label(mm, field, points, false, Qt::AlignLeft | Qt::AlignTop);
    item.kind = Kind::Memo;
    return item;
}

ReportItem ReportItem::frame(const QRectF &mm)
{
    ReportItem item;
    item.kind = Kind::Frame;
    item.mm = mm;
    return item;
}

// Dates come first, then a number pattern split at the first space. For example, "#0.00 元" with a
// null value formats a zero Money and then appends " 元", but "0 件" with a null value gives
// nothing, so no unit stands alone.
QString Report::formatValue(const QVariant &value, const QString &format)
{
    if (format.isEmpty())
        return plainText(value);
    if (format == QLatin1String("dddddd") || format == QLatin1String("yyyy-MM-dd")) {
        const QDate day = dateOf(value);
        if (!day.isValid())
            return QString();
        return format == QLatin1String("yyyy-MM-dd")
                   ? day.toString(QStringLiteral("yyyy-MM-dd"))
                   : QStringLiteral("%1年%2月%3日").arg(day.year()).arg(day.month()).arg(day.day());
    }
    // A number pattern, alone or followed by a unit ("#0.00 元", "0 件").
    const int space = format.indexOf(QLatin1Char(' '));
    const QString pattern = space < 0 ? format : format.left(space);
    if (isNumberPattern(pattern)) {
        const QString number = numberText(value, pattern);
        // mid(space) keeps the leading space, so the unit stays separated from the number.
        return number.isEmpty() || space < 0 ? number : number + format.mid(space);
    }
    return plainText(value);
}

// Returns the first family of this fixed list that is installed, trying them in list order.
QString Report::defaultFontFamily()
{
    const QStringList families = QFontDatabase::families();
    for (const char *wanted : {"Noto Sans CJK SC", "Noto Serif CJK SC", "WenQuanYi Micro Hei", "WenQuanYi Zen Hei",
                               "AR PL UMing CN", "Droid Sans Fallback"}) {
        const QString name = QString::fromLatin1(wanted);
        if (families.contains(name))
            return name;
    }
    return QFont().family();
}

// A name that prepare() did not collect is ignored. The change shows only in bands placed after
// this call, because each band takes its copy of the texts when it is placed.
void Report::setText(const QString &name, const QString &text)
{
    const int i = m_names.indexOf(name);
    if (i >= 0)
        m_values[i] = text;
}

QString Report::text(const QString &name) const
{
    const int i = m_names.indexOf(name);
    return i >= 0 ? m_values.at(i) : QString();
}

// Summary falls through to the return after the switch, which also catches any value outside the
// enum.
const ReportBand &Report::band(BandKind kind) const
{
    switch (kind) {
    case BandKind::Title:
        return title;
    case BandKind::GroupHeader:
        return groupHeader;
    case BandKind::Detail:
        return detail;
    case BandKind::GroupFooter:
        return groupFooter;
    case BandKind::Summary:
        break;
    }
    return summary;
}

// A band of zero height, or any band after stop(), is skipped before its beforePrint runs. The
// hook runs before the page check and before the copy of the texts, so a band shows the texts its
// own hook set.
void Report::place(BandKind kind, int row, double &top)
{
    if (m_stopRequested)
        return;
    const ReportBand &b = band(kind);
    if (b.height <= 0)
        return;
    if (b.beforePrint)
        b.beforePrint();
    // At top 290 mm, a 10 mm band ends at 300 mm, which is past 297 mm, so it opens a page at the
    // current placement index. The tolerance keeps bands whose heights add up to exactly 297 on
    // the page despite rounding. A band taller than a page at top 0 stays where it is.
    if (top + b.height > PageHeight + 1e-6 && top > 0) {
        m_pageStart.append(int(m_placed.size()));
        top = 0;
    }
    // Only bands that hold a named label take a copy of m_values, and that copy includes every
    // named text.
    int snapshot = -1;
    for (const ReportItem &item : b.items) {
        if (!item.name.isEmpty()) {
            snapshot = int(m_snapshots.size());
            m_snapshots.append(m_values);
            break;
        }
    }
    m_placed.append({kind, row, top, snapshot});
    top += b.height;
}

// m_pageStart starts as {0}, so the page count is at least 1 even when nothing is placed.
int Report::prepare()
{
    m_placed.clear();
    m_pageStart = {0};
    m_snapshots.clear();
    m_names.clear();
    m_values.clear();
    m_stopRequested = false;
    m_stoppedEarly = false;
    for (const ReportBand *b : {&title, &groupHeader, &detail, &groupFooter, &summary}) {
        for (const ReportItem &item : b->items) {
            // When several items share a name, the first one's text becomes the starting value.
            if (!item.name.isEmpty() && !m_names.contains(item.name)) {
                m_names.append(item.name);
                m_values.append(item.text);
            }
        }
    }
    // A layout that stops early, by a request or an error, says so.
    m_stoppedEarly = true;
    if (beforeStart)
        beforeStart();
    double top = 0;
    place(BandKind::Title, -1, top);
    // A missing, inactive or empty data set yields only the title and the summary.
    if (m_data && m_data->isActive() && !m_data->isEmpty()) {
        const int groupIndex = groupField.isEmpty() ? -1 : m_data->fieldIndex(groupField);
        // The chosen rows, or every row as the data set holds them; the
        // cursor stands on the row being laid out, for the hooks.
        int next = 0;
        // With chosen rows, a row that moveTo refuses is skipped. Without them, it calls first()
        // once, then next() until eof.
        auto advance = [this, &next]() -> bool {
            if (m_rows) {
                while (next < m_rows->size()) {
                    if (m_data->moveTo(m_rows->at(next++)))
                        return true;
                }
                return false;
            }
            const bool moved = next++ == 0 ? m_data->first() : m_data->next();
            return moved && !m_data->eof();
        };
        QVariant group;
        int previous = -1; // the row laid out last
        while (!m_stopRequested && advance()) {
            const int row = m_data->recNo();
            const QVariant value = groupIndex >= 0 ? m_data->value(groupIndex) : QVariant();
            // Only neighbouring rows are compared, so one group value split by other rows forms
            // two groups. The footer receives the previous row's number, so its fields read the
            // group's last row.
            if (groupIndex >= 0 && (previous < 0 || value != group)) {
                if (previous >= 0)
                    place(BandKind::GroupFooter, previous, top);
                group = value;
                place(BandKind::GroupHeader, row, top);
            }
            place(BandKind::Detail, row, top);
            previous = row;
        }
        // Closes the last group, but only if at least one row was laid out.
        if (groupIndex >= 0 && previous >= 0)
            place(BandKind::GroupFooter, previous, top);
    }
    place(BandKind::Summary, -1, top);
    // It is reached only when no hook threw, so the stop request alone decides the flag.
    m_stoppedEarly = m_stopRequested;
    return pageCount();
}

// A page's placements run from its own start index to the next page's start, or to the end for the
// last page.
int Report::bandsOnPage(int page, BandKind kind) const
{
    if (page < 1 || page > pageCount())
        return 0;
    const int end = page < pageCount() ? m_pageStart.at(page) : int(m_placed.size());
    int count = 0;
    for (int i = m_pageStart.at(page - 1); i < end; ++i)
        count += m_placed.at(i).kind == kind ? 1 : 0;
    return count;
}

// Labels show the text from their band's copy, or their fixed text if they have none. Fields read
// their row by number when drawn, through fieldValue if it is set. The title and summary have row
// -1, so their fields stay empty.
QString Report::itemText(const Placed &placed, const ReportItem &item) const
{
    switch (item.kind) {
    case ReportItem::Kind::Label: {
        const int i = item.name.isEmpty() ? -1 : m_names.indexOf(item.name);
        return i >= 0 && placed.snapshot >= 0 ? m_snapshots.at(placed.snapshot).at(i) : item.text;
    }
    case ReportItem::Kind::Field:
    case ReportItem::Kind::Memo: {
        if (!m_data || placed.row < 0)
            return QString();
        const QVariant value =
            fieldValue ? fieldValue(placed.row, item.text) : m_data->valueAt(placed.row, m_data->fieldIndex(item.text));
        return formatValue(value, item.format);
    }
    case ReportItem::Kind::Frame:
    case ReportItem::Kind::Paint:
        break;
    }
    return QString();
}

QStringList Report::pageTexts(int page) const
{
    QStringList texts;
    if (page < 1 || page > pageCount())
        return texts;
    const int end = page < pageCount() ? m_pageStart.at(page) : int(m_placed.size());
    for (int i = m_pageStart.at(page - 1); i < end; ++i) {
        const Placed &placed = m_placed.at(i);
        for (const ReportItem &item : band(placed.kind).items) {
            if (const QString text = itemText(placed, item); !text.isEmpty())
                texts << text;
        }
    }
    return texts;
}

// Millimetres become device units by scaling, and the band's top is added to y. A Paint hook runs
// between save and restore, so its pen, brush or transform changes do not reach the next item.
void Report::drawBand(QPainter &painter, const Placed &placed, double mmToDevice) const
{
    const ReportBand &b = band(placed.kind);
    auto box = [&](const QRectF &mm) {
        return QRectF(mm.x() * mmToDevice, (placed.top + mm.y()) * mmToDevice, mm.width() * mmToDevice,
                      mm.height() * mmToDevice);
    };
    for (const ReportItem &item : b.items) {
        const QRectF r = box(item.mm);
        if (item.kind == ReportItem::Kind::Frame) {
            QPen pen(Qt::black);
            pen.setWidthF(FrameLine * mmToDevice);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r);
            continue;
        }
        if (item.kind == ReportItem::Kind::Paint) {
            if (item.paint) {
                painter.save();
                item.paint(painter, r, mmToDevice);
                painter.restore();
            }
            continue;
        }
        const QString text = itemText(placed, item);
        if (text.isEmpty())
            continue;
        QFont font(m_family);
        font.setPointSizeF(item.points);
        font.setBold(item.bold);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // Only a wrapped text can run past its box; clipping costs, so the
        // one-line items go without.
        if (item.kind == ReportItem::Kind::Memo) {
            painter.save();
            painter.setClipRect(r);
            painter.drawText(r, int(item.align) | Qt::TextWordWrap, text);
            painter.restore();
        } else {
            painter.drawText(r, int(item.align), text);
        }
    }
}

void Report::drawPage(QPainter &painter, int page) const
{
    if (page < 1 || page > pageCount() || !painter.device())
        return;
    // The X resolution serves both axes. At the PDF writer's 600 dpi, one millimetre is about
    // 23.62 units, so the 210 mm page width is about 4960.6 units.
    const double mmToDevice = painter.device()->logicalDpiX() / 25.4;
    const int end = page < pageCount() ? m_pageStart.at(page) : int(m_placed.size());
    for (int i = m_pageStart.at(page - 1); i < end; ++i)
        drawBand(painter, m_placed.at(i), mmToDevice);
}

void Report::setUpDevice(QPagedPaintDevice &device)
{
    device.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

// A "to" of zero or below, or past the last page, means the last page, and from is raised to at
// least 1. newPage() is called only between pages. When from is greater than to, no page is drawn,
// but the painter still begins and ends.
bool Report::print(QPagedPaintDevice &device, int from, int to) const
{
    if (to <= 0 || to > pageCount())
        to = pageCount();
    from = qMax(1, from);
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    for (int page = from; page <= to; ++page) {
        if (page > from && !device.newPage())
            return false;
        drawPage(painter, page);
    }
    return painter.end();
}

Outcome Report::writePdf(const QString &path, int from, int to) const
{
    QPdfWriter writer(path);
    // At 600 dpi, frames and text are placed finely, since drawBand converts millimetres by this
    // resolution.
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("Brelvanto"));
    writer.setTitle(QFileInfo(path).completeBaseName());
    setUpDevice(writer);
    if (print(writer, from, to))
        return {};
    // Any failure to begin, to turn a page or to end is reported as a file that cannot be written.
    return Outcome::refused(QCoreApplication::translate("brel::Report", "无法写入文件“%1”。").arg(path));
}

} // namespace brel
