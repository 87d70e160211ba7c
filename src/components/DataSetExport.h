#pragma once

#include "components/GridColumn.h"
#include "components/TableExport.h"
#include "datastore/DataSet.h"

#include <functional>
#include <memory>

namespace brel {

/// The rows of a data set's statement as a TableSource, in the columns
/// given (caption and format as a grid shows them). It runs the statement
/// again in its own pass, so every row is exported without filling the
/// data set's row cache.
class DataSetTableSource : public TableSource {
public:
    /// Lets the owner change a cell's text the way its grid draws it
    /// (row counted from 0 in the result's order, column index into columns).
    using CellHook = std::function<void(int row, int column, QString &text)>;

    /// hookColumns: the columns whose text the hook may change (by index
    /// into columns); empty = every column.
    DataSetTableSource(DataSet *dataSet, const GridColumns &columns, CellHook hook = {},
                       const QVector<bool> &hookColumns = {});
    ~DataSetTableSource() override;

    QStringList captions() const override;
    void start() override;
    bool next(QVector<ExportCell> &row) override;
    void preferUtf8(bool prefer) override { m_utf8 = prefer; }

private:
    void applyHook(int column, ExportCell &cell) const;
    bool hooked(int column) const { return m_hook && (m_hookColumns.isEmpty() || m_hookColumns.value(column)); }

    DataSet *m_dataSet;
    GridColumns m_columns;
    CellHook m_hook;
    QVector<bool> m_hookColumns;
    bool m_utf8 = false;
    std::unique_ptr<Statement> m_stmt;
    QVector<int> m_resultColumn; ///< statement column per grid column, -1 none
    QVector<FieldType> m_types;
    QStringList m_moneyFormats; ///< spreadsheet format of an amount, per column
    int m_row = 0;
};

/// The spreadsheet format code that shows a number as the grid pattern does.
QString spreadsheetNumberFormat(const QString &pattern);

} // namespace brel
