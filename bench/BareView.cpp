/*
 * Shows a screen of a grid the plainest way, as the bare side of the grid figures. `BareView`
 * builds one SELECT of the shown columns, with amounts formatted and the state named by the
 * engine. `screenShown` runs it with a LIMIT, puts the texts into `PlainTable` and makes its first
 * row current. It then counts the rows the view lays out. `fit` must run before `screen`, so the
 * view's height shows exactly the wanted number of rows.
 */
#include "BareView.h"

#include "BareSqlite.h"
#include "Benchmarks.h"

#include "components/widgets/DataGrid.h"
#include "datastore/Schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace brel::bench {

void PlainTable::setRows(QVector<QVector<QString>> &&rows, qint64 total)
{
    beginResetModel();
    m_rows = std::move(rows);
    // The model reports at least the rows it holds: a total of 0 shows just the rows read, while
    // 40 rows with a total of 1,000,000 report 1,000,000 rows.
    m_total = int(std::max<qint64>(total, m_rows.size()));
    endResetModel();
}

QVariant PlainTable::data(const QModelIndex &index, int role) const
{
    // Rows past the ones read have no text, as a grid's unfetched rows have none.
    if (role != Qt::DisplayRole || index.row() >= m_rows.size())
        return {};
    return m_rows.at(index.row()).at(index.column());
}

BareView::BareView(BareSqlite &bare, const QString &table, const QString &from, const QVariantList &values,
                   const GridColumns &columns)
    : m_bare(bare), m_values(values), m_model(int(columns.size()))
{
    QStringList selected;
    for (const GridColumn &c : columns) {
        // ZTW_TXT is not a column of the table; the same CASE as the bare search statement makes
        // it.
        if (c.field == QLatin1String("ZTW_TXT"))
            selected << QStringLiteral(
                "CASE ZTW WHEN '00' THEN '未出租' WHEN '01' THEN '已出租' WHEN '02' THEN '已作废' ELSE '' END");
        else if (const ColumnDef *def = Schema::column(table, c.field); def && def->type == ColType::Money)
            selected << QStringLiteral("CASE WHEN %1 IS NULL THEN NULL ELSE printf('%.2f', %1) END").arg(c.field);
        else
            selected << c.field;
    }
    m_select = QStringLiteral("SELECT %1 %2").arg(selected.join(QStringLiteral(", ")), from);
    m_view.setModel(&m_model);
    for (int c = 0; c < columns.size(); ++c)
        m_view.setColumnWidth(c, columns.at(c).width);
    m_view.resize(1200, 800);
    m_view.show();
    // Lets the window lay itself out before anything is timed.
    QCoreApplication::processEvents();
}

void BareView::fit(int rows)
{
    DataGrid grid;
    // The row height is taken from a DataGrid, so a height that shows `rows` rows here shows as
    // many in the grid.
    m_view.verticalHeader()->setDefaultSectionSize(grid.verticalHeader()->defaultSectionSize());
    // Grows the view 2 pixels at a time until a screen shows `rows` rows. If none under 3000 does,
    // the view keeps the last height.
    for (int height = 100; height < 3000; height += 2) {
        m_view.resize(1200, height);
        QCoreApplication::processEvents();
        if (screenShown(rows, QStringLiteral("ID"), 0) >= rows)
            return;
    }
}

QString BareView::text(const QString &order) const
{
    return m_select + QStringLiteral(" ORDER BY ") + order;
}

double BareView::screen(int rows, const QString &order, qint64 total)
{
    QElapsedTimer t;
    t.start();
    const int shown = screenShown(rows, order, total);
    const double ms = t.nsecsElapsed() / 1e6;
    // A screen showing a different number of rows would not be the same work as the grid's, so the
    // run stops.
    if (shown != rows)
        qFatal("the bare view shows %d rows, not %d", shown, rows);
    return ms;
}

int BareView::screenShown(int rows, const QString &order, qint64 total)
{
    // The LIMIT is bound last, after the values of the FROM and WHERE.
    sqlite3_stmt *st = m_bare.prepare(text(order) + QStringLiteral(" LIMIT ?"), m_values + QVariantList{rows});
    const int n = sqlite3_column_count(st);
    QVector<QVector<QString>> kept;
    kept.reserve(rows);
    while (sqlite3_step(st) == SQLITE_ROW) {
        QVector<QString> row(n);
        for (int c = 0; c < n; ++c)
            row[c] = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                       sqlite3_column_bytes(st, c));
        kept.append(std::move(row));
    }
    sqlite3_finalize(st);
    m_model.setRows(std::move(kept), total);
    m_view.setCurrentIndex(m_model.index(0, 0));
    return layOutVisibleRows(m_view);
}

} // namespace brel::bench
