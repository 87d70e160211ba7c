#pragma once

#include "components/GridColumn.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <QVariantList>

namespace brel::bench {

class BareSqlite;

/// Texts in a table, and how many rows the result has (the rows past the
/// screen are never asked for, but the table has them, as a grid does).
class PlainTable : public QAbstractTableModel {
public:
    explicit PlainTable(int columns) : m_columns(columns) {}
    void setRows(QVector<QVector<QString>> &&rows, qint64 total);
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_total; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_columns; }
    QVariant data(const QModelIndex &index, int role) const override;

private:
    int m_columns;
    int m_total = 0;
    QVector<QVector<QString>> m_rows;
};

/// A screen of a grid shown the plainest way: the shown columns read by the
/// engine with amounts formatted and the state named by the statement, kept
/// as the toolkit's texts in a plain model, its first row made current in a
/// plain table view of the grid's size. The same result as the grid's screen
/// with none of the program's machinery.
class BareView {
public:
    /// from: the FROM and WHERE of the result, with its values; table: the
    /// table whose amounts the columns show with two decimals.
    BareView(BareSqlite &bare, const QString &table, const QString &from, const QVariantList &values,
             const GridColumns &columns);
    /// Sizes the view to show rows rows, as many as the grid shows.
    void fit(int rows);
    /// The statement of a screen in this order (LIMIT ? to follow).
    QString text(const QString &order) const;
    /// Reads rows rows in this order and shows them, the table having total
    /// rows (at least the rows read); milliseconds.
    double screen(int rows, const QString &order, qint64 total = 0);

private:
    int screenShown(int rows, const QString &order, qint64 total);

    BareSqlite &m_bare;
    QString m_select;
    QVariantList m_values;
    PlainTable m_model;
    QTableView m_view;
};

} // namespace brel::bench
