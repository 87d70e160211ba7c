#include "components/widgets/DataGrid.h"
#include "support/MessageRecorder.h"
#include "support/TestFiles.h"

#include <QMap>
#include <QTemporaryDir>
#include <QTest>

using namespace brel;

namespace {

GridColumns searchColumns(bool withBroken)
{
    auto col = [](const char *caption, const char *field, int tag, const char *format = "") {
        return GridColumn{
            QString::fromUtf8(caption), QString::fromLatin1(field), tag, 80, QString::fromLatin1(format), true};
    };
    GridColumns columns = {col("收件号", "SJH", 1),      col("房屋地址", "DGDZ", 1),  col("租金", "ZJ", 1, "#0.00"),
                           col("录入日期", "LRRQ", 1),   col("状态位", "ZTW_TXT", 1), col("详细地址", "FWDZ", 0),
                           col("联系电话", "LXRDH1", 0), col("装修情况", "ZXQK", 0),  col("报价日期", "BJRQ", 0)};
    if (withBroken)
        columns << col("核对", "BROKEN", 0);
    return columns;
}

} // namespace

/// The grid's data set reads the columns the grid shows; what a cell, a
/// hook or the detailed view asks must still be the stored value.
class TestGridShownColumns : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    Database m_db;
    const QString m_text =
        QStringLiteral("SELECT *, CASE ZTW WHEN '00' THEN '未出租' ELSE '已出租' END AS ZTW_TXT%1 FROM TbRental");

    Sql statement(bool withBroken) const
    {
        // abs() of the smallest integer fails in any row that computes it.
        return Sql(
            m_text.arg(withBroken ? QStringLiteral(", abs(ID * 0 - 9223372036854775807 - 1) AS BROKEN") : QString()),
            {}, QStringLiteral("SJH"));
    }

    /// Every cell of the shown columns holds the stored value of its row.
    static void compareShown(DataGrid &grid, DataSet &ref)
    {
        DataGridModel *model = grid.gridModel();
        QCOMPARE(model->rowCount(), ref.recordCount());
        for (int r = 0; r < model->rowCount(); ++r)
            for (int c = 0; c < model->columnCount(); ++c) {
                if (grid.isColumnHidden(c))
                    continue;
                const int f = ref.fieldIndex(model->columns().at(c).field);
                QVERIFY2(model->data(model->index(r, c), DataGridModel::ValueRole) == ref.valueAt(r, f),
                         qPrintable(QStringLiteral("row %1 column %2").arg(r).arg(model->columns().at(c).field)));
            }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(QStringLiteral("grid.mdb"));
        test::makeBlankFile(path);
        m_db.open(path, test::DataPassword);
        m_db.execute(Sql(QStringLiteral(
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<70) "
            "INSERT INTO TbRental (SJH, FWDZ, DGDZ, ZJ, LXRDH1, ZXQK, SSFD, LRR, LRRQ, BJRQ, ZTW) "
            "SELECT printf('G%04d', (x * 13) % 71), '建设路' || x || '号', '建设路', CASE WHEN x % 6 THEN 500 + x END, "
            "  '1380000' || printf('%04d', x), CASE WHEN x % 2 THEN '简装' END, "
            "  CASE x % 3 WHEN 0 THEN '中州路总店' WHEN 1 THEN '涧西分店' ELSE '洛龙分店' END, '王强', "
            "  date('2024-01-01', '+' || x || ' days'), CASE WHEN x % 4 = 0 THEN date('2024-09-01') END, "
            "  CASE WHEN x % 5 THEN '00' ELSE '01' END FROM c")));
    }

    /// The simple view leaves the detailed columns unread, yet a hook reads
    /// an unshown field of every row right; the detailed view then shows
    /// every column as stored.
    void simpleThenDetailedView()
    {
        test::MessageRecorder messages;
        DataSet ref(&m_db);
        ref.setSql(statement(false));
        ref.open();

        for (bool withBroken : {true, false}) {
            DataSet ds(&m_db);
            ds.setSql(statement(withBroken));
            ds.setPageSize(16);
            ds.setReadAhead(8);
            ds.setCacheLimit(2);
            DataSource source;
            source.setDataSet(&ds);
            DataGrid grid;
            grid.setColumns(searchColumns(withBroken));
            grid.showColumnsOfTag(1);
            grid.setDataSource(&source);
            // As the search windows star contacts: by the row's branch, a field not shown.
            QMap<int, QString> branches;
            grid.setCellHook([&](int row, int column, QColor &, QString &) {
                if (column == 0)
                    branches[row] = ds.valueAt(row, ds.fieldIndex(QStringLiteral("SSFD"))).toString();
            });
            grid.resize(900, 600);
            grid.show();
            ds.open();
            compareShown(grid, ref);
            for (int r = ref.recordCount() - 1; r >= 0; --r) {
                grid.gridModel()->cellText(r, 0);
                QCOMPARE(branches.value(r), ref.valueAt(r, ref.fieldIndex(QStringLiteral("SSFD"))).toString());
            }
            // The current row gives every field, shown or not.
            QVERIFY(ds.moveTo(40));
            QVERIFY(ref.moveTo(40));
            for (const char *field : {"FWDZ", "LXRDH1", "ZXQK", "BJRQ", "CQZH"})
                QCOMPARE(ds.value(QString::fromLatin1(field)), ref.value(QString::fromLatin1(field)));
            QVERIFY(messages.messages.isEmpty());
            if (withBroken)
                continue;
            grid.showAllColumns();
            compareShown(grid, ref);
            grid.showColumnsOfTag(1);
            compareShown(grid, ref);
        }
    }
};

QTEST_MAIN(TestGridShownColumns)
#include "TestGridShownColumns.moc"
