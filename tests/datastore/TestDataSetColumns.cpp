/*
 * Checks that a DataSet given the fields a grid shows reads every field of every row exactly as a
 * DataSet with no shown fields reads the same statement in the same order. initTestCase seeds
 * TbRental in a temporary file once. Each reading case then builds a narrow data set with small
 * pages, takes a whole-row reference from stored(), and hands both to compareAll, which walks rows
 * with first/next and then reads every cell in place with valueAt, last row first. Further cases
 * check that a field description is kept or renewed on re-open through fieldsStamp, that an
 * unshown computed column is never evaluated, that shownTextAt agrees with displayText, and that
 * edits and failed saves on narrow rows leave the other fields as stored. The writing cases put
 * back what they change so later cases read the seeded rows.
 */
#include "datastore/DataSet.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

using namespace brel;

namespace {

// Every stored column plus the computed ZTW_TXT, without rows whose ZTW is '02'. With the seeded
// rows that leaves 81 of 90: ZTW is '02' exactly when x % 10 = 9, so x = 9, 19, up to 89 are left
// out.
const QString Rentals = QStringLiteral(
    "SELECT *, CASE ZTW WHEN '00' THEN '未出租' WHEN '01' THEN '已出租' ELSE '' END AS ZTW_TXT FROM TbRental "
    "WHERE ZTW <> '02'");

/// The search grid's simple view.
const QStringList SimpleView = {QStringLiteral("SJH"),    QStringLiteral("DGDZ"), QStringLiteral("QY"),
                                QStringLiteral("FX"),     QStringLiteral("CX"),   QStringLiteral("LC"),
                                QStringLiteral("JZMJ"),   QStringLiteral("ZJ"),   QStringLiteral("LXR"),
                                QStringLiteral("SSFD"),   QStringLiteral("LRR"),  QStringLiteral("LRRQ"),
                                QStringLiteral("ZTW_TXT")};

} // namespace

/// A grid's data set reads only the columns the grid shows; every field of
/// every row must still read as stored, whoever asks and however.
class TestDataSetColumns : public QObject {
    Q_OBJECT
private:
    // Owns the directory of the test file for the whole run; QTemporaryDir removes it when the
    // test object is destroyed.
    QTemporaryDir m_dir;
    // Kept so failedSave can open a second connection to the same file.
    QString m_path;
    // The one connection the cases share; opened in initTestCase, which QTest runs before any
    // other slot.
    Database m_db;

    /// Small pages and a small cache: the rows are read by many page
    /// statements and read again after eviction.
    static void usePages(DataSet &ds)
    {
        // If the page size counts rows, the 81 rows of Rentals need six page statements (five of
        // 16 and one of 1), far more than a cache of 2 holds, so compareAll's backward pass must
        // read pages again.
        ds.setPageSize(16);
        ds.setReadAhead(8);
        ds.setCacheLimit(2);
    }

    /// Whole rows as stored, in the same order, read by a data set that
    /// shows no grid.
    std::unique_ptr<DataSet> stored(const QString &order)
    {
        // No setShownFields call, so this data set reads whole rows and gives the expected values;
        // the caller owns it through the pointer.
        auto ref = std::make_unique<DataSet>(&m_db);
        ref->setSql(Sql(Rentals, {}, order));
        ref->open();
        return ref;
    }

    /// Every field of the current row, row after row, then every field of
    /// every row asked without moving.
    static void compareAll(DataSet &ds, DataSet &ref)
    {
        // Counts and widths must agree first: a narrow data set still reports every field of the
        // result, not only the shown ones.
        const int rows = ref.recordCount();
        QCOMPARE(ds.recordCount(), rows);
        QCOMPARE(ds.fieldCount(), ref.fieldCount());
        QVERIFY(ds.first());
        QVERIFY(ref.first());
        for (int r = 0; r < rows; ++r) {
            // recNo is zero-based: 0 after first() and one more after each next(), so a skipped or
            // repeated row fails here before its fields are compared.
            QCOMPARE(ds.recNo(), r);
            // From the last field down: an unshown field is often the first asked.
            for (int f = ds.fieldCount() - 1; f >= 0; --f)
                QVERIFY2(ds.value(f) == ref.value(f),
                         qPrintable(QStringLiteral("row %1 field %2: %3 / %4")
                                        .arg(r)
                                        .arg(ds.fieldInfo(f).name, ds.value(f).toString(), ref.value(f).toString())));
            ds.next();
            ref.next();
        }
        // A second pass from the last row back to the first through valueAt, without moving the
        // cursor, so rows whose pages the forward walk read long before must be served again.
        for (int r = rows - 1; r >= 0; --r)
            for (int f = 0; f < ds.fieldCount(); ++f)
                QVERIFY2(ds.valueAt(r, f) == ref.valueAt(r, f),
                         qPrintable(QStringLiteral("row %1 field %2").arg(r).arg(ds.fieldInfo(f).name)));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("columns.mdb"));
        // The file must already hold TbRental, since the insert below names its columns.
        test::makeBlankFile(m_path);
        m_db.open(m_path, test::DataPassword);
        // x runs 1 to 90. SJH is R and (x * 37) % 97 in five digits: 97 is prime and divides
        // neither 37 nor any x up to 90, so the 90 keys are distinct and none is R00000; x = 1
        // gives R00037, x = 3 gives R00014. ZJ is null for multiples of 7 and otherwise 800 to
        // 1200 in steps of 100.
        Transaction tx(m_db);
        // Every kind of field, nulls among them, repeated prices (ties), and
        // some withdrawn rows the statement leaves out.
        m_db.execute(Sql(QStringLiteral(
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<90) "
            "INSERT INTO TbRental (SJH, FWDZ, DGDZ, JZMJ, FX, CX, LC, ZLC, ZJ, QY, JGRQ, CQZH, ZXQK, LXR, LXRDH1, "
            "  LXRSFZH, GGFB, YS, SSFD, LRR, LRRQ, BJRQ, ZTW, CZJG, YJJE, CZFBZ1) "
            "SELECT printf('R%05d', (x * 37) % 97), '人民路' || x || '号', '人民路', 40 + x / 4.0, "
            "  CASE x % 3 WHEN 0 THEN '一室一厅' WHEN 1 THEN '两室一厅' END, '朝南', x % 18, 18, "
            "  CASE WHEN x % 7 = 0 THEN NULL ELSE 800 + (x % 5) * 100 END, '城东', date('2000-01-01', '+' || x || ' "
            "days'), "
            "  'C' || x, CASE WHEN x % 2 THEN '精装修' END, '王先生', '1390000' || printf('%04d', x), "
            "  '41030019800101' || printf('%04d', x), x % 2, x % 3 = 0, "
            "  CASE x % 3 WHEN 0 THEN '中州路总店' WHEN 1 THEN '涧西分店' ELSE '洛龙分店' END, "
            "  CASE x % 2 WHEN 0 THEN '王强' ELSE '李娜' END, date('2024-01-01', '+' || x || ' days'), "
            "  CASE WHEN x % 4 = 0 THEN datetime('2024-06-01 10:30:00', '+' || x || ' hours') END, "
            "  CASE WHEN x % 10 = 9 THEN '02' WHEN x % 5 = 1 THEN '01' ELSE '00' END, "
            "  CASE WHEN x % 5 = 1 THEN 900 END, x * 10, '备注' || x FROM c")));
        // Needed: a Transaction left uncommitted undoes its writes, as
        // shownTextIsTheTypedValuesText relies on, and these rows must stay for every later slot
        // and for failedSave's second connection.
        tx.commit();
    }

    // ------------------------------------------------------------ reading

    void everyFieldAsStored_data()
    {
        // order is the ORDER BY text for both the data set and its reference; an empty
        // shownAfterOpen leaves the fields shown at open in place; sameAfter opens and closes the
        // same statement in SJH order first.
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("shownAtOpen");
        QTest::addColumn<QStringList>("shownAfterOpen");
        QTest::addColumn<bool>("sameAfter");
        // "*" stands for every field of the result and is expanded by the names lambda in the
        // test.
        const QStringList all = {QStringLiteral("*")};
        QTest::newRow("simple view") << QStringLiteral("SJH") << SimpleView << QStringList() << false;
        QTest::newRow("simple view, then detailed") << QStringLiteral("SJH") << SimpleView << all << false;
        QTest::newRow("detailed, then simple") << QStringLiteral("SJH") << all << SimpleView << false;
        // ZJ has repeated prices and nulls, so rows tie; the case passes only if the narrow data
        // set orders those ties as the reference does.
        QTest::newRow("re-sorted by price, with ties and nulls")
            << QStringLiteral("ZJ DESC") << SimpleView << QStringList() << false;
        // Neither BJRQ nor CZJG is in SimpleView, so the order rests on columns the narrow pages
        // do not show; BJRQ is set only when x % 4 = 0 and CZJG only when x % 5 = 1.
        QTest::newRow("re-sorted by an unshown column")
            << QStringLiteral("BJRQ, CZJG DESC") << SimpleView << QStringList() << false;
        // An expression over the unshown FWDZ, whose length differs by one between x below 10 and
        // x from 10 up; SJH settles the rest, since it is distinct for every row.
        QTest::newRow("an order paged by offset")
            << QStringLiteral("LENGTH(FWDZ), SJH") << SimpleView << QStringList() << false;
        QTest::newRow("one shown column")
            << QStringLiteral("SJH") << QStringList{QStringLiteral("SJH")} << QStringList() << false;
        // These rows first open the statement in SJH order, then again in this order, so the
        // second open meets what the first one left described.
        QTest::newRow("re-opened after re-sorting")
            << QStringLiteral("LRRQ DESC") << SimpleView << QStringList() << true;
        QTest::newRow("re-opened, re-sorted by an unshown column")
            << QStringLiteral("BJRQ, CZJG DESC") << SimpleView << QStringList() << true;
        QTest::newRow("re-opened, an order paged by offset")
            << QStringLiteral("LENGTH(FWDZ), SJH") << SimpleView << QStringList() << true;
        QTest::newRow("re-opened, then detailed") << QStringLiteral("ZJ") << SimpleView << all << true;
    }

    /// Row after row, the current row's fields; then any row's fields in place.
    void everyFieldAsStored()
    {
        QFETCH(QString, order);
        QFETCH(QStringList, shownAtOpen);
        QFETCH(QStringList, shownAfterOpen);
        QFETCH(bool, sameAfter);
        // Any list other than exactly {"*"} is used as given; "*" becomes the field names a
        // whole-row reference reports, in its order.
        auto names = [this](const QStringList &list) {
            if (list != QStringList{QStringLiteral("*")})
                return list;
            // Opened only to read the field list; the reference is destroyed when the lambda
            // returns.
            auto ref = stored(QStringLiteral("SJH"));
            QStringList every;
            for (const FieldInfo &f : ref->fields())
                every << f.name;
            return every;
        };
        DataSet ds(&m_db);
        usePages(ds);
        ds.setShownFields(names(shownAtOpen));
        // moveTo(20) makes the first open read rows before it is closed, so the open below starts
        // from a data set that has already run this statement.
        if (sameAfter) {
            // The grid's re-sort: the statement again with another order.
            ds.setSql(Sql(Rentals, {}, QStringLiteral("SJH")));
            ds.open();
            ds.moveTo(20);
            ds.close();
        }
        ds.setSql(Sql(Rentals, {}, order));
        ds.open();
        // Set after open, so the width changes on a data set that is already open rather than
        // before its first read.
        if (!shownAfterOpen.isEmpty())
            ds.setShownFields(names(shownAfterOpen));
        // The reference uses the same order text, so when the order is total both walk the rows
        // alike.
        auto ref = stored(order);
        compareAll(ds, *ref);
    }

    /// The same statement opened again (a re-sort, a search run again) keeps
    /// its fields as described; a result whose columns changed under the same
    /// text is described anew.
    void describedAgainWhenTheResultChanges_data()
    {
        // change holds zero or more statements joined by "; " and run between the two opens; type
        // is a FieldType held as int.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("type");
        QTest::newRow("nothing changed") << QString() << QStringLiteral("A") << int(FieldType::Text);
        QTest::newRow("a column added") << QStringLiteral("ALTER TABLE TbScratch ADD COLUMN B INTEGER")
                                        << QStringLiteral("B") << int(FieldType::Integer);
        // The statement text stays the same, but its result's column A turns from VARCHAR to
        // INTEGER.
        QTest::newRow("the table made again, another type")
            << QStringLiteral("DROP TABLE TbScratch; CREATE TABLE TbScratch (ID INTEGER PRIMARY KEY, A INTEGER); "
                              "INSERT INTO TbScratch (ID, A) VALUES (1, 7), (2, 9)")
            << QStringLiteral("A") << int(FieldType::Integer);
    }

    void describedAgainWhenTheResultChanges()
    {
        QFETCH(QString, change);
        QFETCH(QString, field);
        QFETCH(int, type);
        // Each row starts from the same two-row table, so no case sees another's change.
        m_db.execute(Sql("DROP TABLE IF EXISTS TbScratch"));
        m_db.execute(Sql("CREATE TABLE TbScratch (ID INTEGER PRIMARY KEY, A VARCHAR(10))"));
        m_db.execute(Sql("INSERT INTO TbScratch (ID, A) VALUES (1, 'x'), (2, 'y')"));
        DataSet ds(&m_db);
        usePages(ds);
        ds.setShownFields({QStringLiteral("A")});
        ds.setSql(Sql(QStringLiteral("SELECT * FROM TbScratch"), {}, QStringLiteral("A")));
        ds.open();
        // The stamp names the description taken at open and is not zero once the data set is open.
        const quint64 first = ds.fieldsStamp();
        QVERIFY(first != 0);
        ds.close();
        // SkipEmptyParts turns the empty change of the first row into no statements at all.
        for (const QString &statement : change.split(QStringLiteral("; "), Qt::SkipEmptyParts))
            m_db.execute(Sql(statement));
        ds.setSql(Sql(QStringLiteral("SELECT * FROM TbScratch"), {}, QStringLiteral("A DESC")));
        ds.open();
        // Same stamp exactly when nothing changed: the re-sort keeps the description, while an
        // added column or a retyped A gives a new one.
        QCOMPARE(ds.fieldsStamp() == first, change.isEmpty());
        const int f = ds.fieldIndex(field);
        QVERIFY(f >= 0);
        QCOMPARE(int(ds.fieldInfo(f).type), type);
        QCOMPARE(ds.recordCount(), 2);
        // The last row by the new order, read through the pages.
        QVERIFY(ds.last());
        // With A DESC the rows run ID 2 then ID 1: 'y' before 'x' in the first two cases, 9 before
        // 7 in the third, so the last row is ID 1 each time.
        QCOMPARE(ds.currentId(), 1);
        // Another data set of the same statement takes the same description.
        DataSet other(&m_db);
        other.setSql(Sql(QStringLiteral("SELECT * FROM TbScratch"), {}, QStringLiteral("A")));
        other.open();
        // other orders by A, not A DESC, and sets no shown fields, yet gets the same stamp:
        // neither the order nor the shown fields change the description.
        QCOMPARE(other.fieldsStamp(), ds.fieldsStamp());
        QCOMPARE(int(other.fieldInfo(other.fieldIndex(field)).type), type);
        // Ascending A puts ID 1 first ('x' or 7), and a freshly opened data set stands on its
        // first row.
        QCOMPARE(other.currentId(), 1);
        other.close();
        ds.close();
        m_db.execute(Sql("DROP TABLE TbScratch"));
    }

    /// The pages leave out what the grid does not show: a column the engine
    /// cannot compute is never computed until it is shown.
    void pagesReadShownColumnsOnly()
    {
        // abs() of the smallest integer fails when a row computes it.
        const Sql failing(QStringLiteral("SELECT *, abs(ID * 0 - 9223372036854775807 - 1) AS BROKEN FROM TbRental"), {},
                          QStringLiteral("SJH"));
        {
            DataSet whole(&m_db);
            whole.setSql(failing);
            // With no shown fields the data set reads every column, BROKEN included, so open
            // itself fails.
            QVERIFY_THROWS_EXCEPTION(EngineError, whole.open());
        }
        DataSet ds(&m_db);
        usePages(ds);
        // BROKEN is not in SimpleView, so neither the open nor any page read below computes it.
        ds.setShownFields(SimpleView);
        ds.setSql(failing);
        ds.open();
        const int sjh = ds.fieldIndex(QStringLiteral("SJH"));
        const int rows = ds.recordCount();
        // This statement has no WHERE, so all 90 seeded rows count, against 81 for Rentals.
        QVERIFY(rows > 80);
        QStringList seen;
        // Reading each row's SJH brings every page through the small cache.
        for (int r = 0; r < rows; ++r)
            seen << ds.valueAt(r, sjh).toString();
        QVERIFY(ds.last());
        QCOMPARE(ds.asText(QStringLiteral("SJH")), seen.last());
        // Row 40's SJH is found at record 40 because SJH is the order and is distinct for every
        // row.
        QVERIFY(ds.locate(QStringLiteral("SJH"), seen.at(40)));
        QCOMPARE(ds.recNo(), 40);
        // Showing it reads it: the wider pages fail as a whole row would.
        ds.setShownFields(SimpleView + QStringList{QStringLiteral("BROKEN")});
        // Even SJH of row 0 fails: once BROKEN is shown, the page holding row 0 is read with it.
        QVERIFY_THROWS_EXCEPTION(EngineError, ds.valueAt(0, sjh));
    }

    /// A grid shows a stored cell straight from the page where it can; what
    /// it shows must be what the typed value shows, for every stored form.
    void shownTextIsTheTypedValuesText_data()
    {
        // field is set on the row with ID 1; format goes to both shownTextAt and displayText, an
        // empty one meaning the default.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("stored"); // an SQL expression
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("shown");
        // With no pattern an amount shows two decimals, so 1234.5 becomes 1234.50.
        QTest::newRow("amount") << "ZJ"
                                << "1234.5"
                                << ""
                                << "1234.50";
        QTest::newRow("amount, pattern") << "ZJ"
                                         << "1234.5"
                                         << "#.##"
                                         << "1234.5";
        // 0.1 + 0.2 is 0.30000000000000004 as a double; four places give 0.3000 with the stray
        // digits gone.
        QTest::newRow("amount, four decimals") << "ZJ"
                                               << "0.1 + 0.2"
                                               << "0.0000"
                                               << "0.3000";
        // 2.125 is exact in binary, so this is a true tie, and it goes to the even 2.12, not 2.13.
        QTest::newRow("amount, tie to even") << "ZJ"
                                             << "2.125"
                                             << "#0.00"
                                             << "2.12";
        QTest::newRow("amount, negative") << "ZJ"
                                          << "-0.005"
                                          << ""
                                          << "0.00";
        // Default format, yet no decimals: all sixteen digits of the whole number and no exponent.
        QTest::newRow("amount beyond storage") << "ZJ"
                                               << "1e15"
                                               << ""
                                               << "1000000000000000";
        QTest::newRow("amount stored whole") << "ZJ"
                                             << "800"
                                             << ""
                                             << "800.00";
        QTest::newRow("amount stored as text") << "ZJ"
                                               << "'12.5'"
                                               << ""
                                               << "12.50";
        // A null shows as empty text even with a pattern.
        QTest::newRow("amount null") << "ZJ"
                                     << "NULL"
                                     << "#0.00"
                                     << "";
        QTest::newRow("day") << "LRRQ"
                             << "'2024-02-29'"
                             << ""
                             << "2024-02-29";
        QTest::newRow("day, pattern") << "LRRQ"
                                      << "'2024-02-29'"
                                      << "yyyy/MM/dd"
                                      << "2024/02/29";
        // A day that does not exist is shown as stored, not as empty or moved to another day.
        QTest::newRow("no such day") << "LRRQ"
                                     << "'2024-02-30'"
                                     << ""
                                     << "2024-02-30";
        QTest::newRow("day and time") << "LRRQ"
                                      << "'2024-06-01 10:30:00'"
                                      << ""
                                      << "2024-06-01 10:30:00";
        // A time of exactly midnight shows as the day alone, while 10:30:00 above keeps its time.
        QTest::newRow("day at midnight") << "LRRQ"
                                         << "'2024-06-01 00:00:00'"
                                         << ""
                                         << "2024-06-01";
        // A day written without leading zeros shows in the padded form.
        QTest::newRow("day without zeros") << "LRRQ"
                                           << "'2024-6-1'"
                                           << ""
                                           << "2024-06-01";
        QTest::newRow("floor") << "LC"
                               << "7"
                               << ""
                               << "7";
        QTest::newRow("floor stored as double") << "LC"
                                                << "7.0"
                                                << ""
                                                << "7";
        // The leading space of the stored text is gone, as the .0 of 7.0 is above.
        QTest::newRow("floor stored as text") << "LC"
                                              << "' 7'"
                                              << ""
                                              << "7";
        QTest::newRow("floor beyond 32 bits") << "LC"
                                              << "3000000000"
                                              << ""
                                              << "3000000000";
        // CX holds text, so a number stored there shows as its digits.
        QTest::newRow("text stored as number") << "CX"
                                               << "12"
                                               << ""
                                               << "12";
    }

    void shownTextIsTheTypedValuesText()
    {
        QFETCH(QString, field);
        QFETCH(QString, stored);
        QFETCH(QString, format);
        QFETCH(QString, shown);
        Transaction tx(m_db);
        // stored is pasted in as SQL, so '12.5' is written as text while 12.5 would be written as
        // a number.
        m_db.execute(Sql(QStringLiteral("UPDATE TbRental SET %1 = %2 WHERE ID = 1").arg(field, stored)));
        DataSet ds(&m_db);
        ds.setShownFields(SimpleView);
        ds.setSql(Sql(QStringLiteral("SELECT * FROM TbRental WHERE ID = 1")));
        ds.open();
        const int f = ds.fieldIndex(field);
        QVERIFY(f >= 0);
        // The page's own text and the typed value's text must agree; the next line fixes what that
        // text is.
        QCOMPARE(ds.shownTextAt(0, f, format), displayText(ds.valueAt(0, f), format));
        QCOMPARE(ds.shownTextAt(0, f, format), shown);
        // The transaction is not committed: the row goes back as it was.
    }

    // ------------------------------------------------------------ writing

    void editAndSave_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        // Three of the four fields are outside SimpleView; SJH is both shown and the order.
        QTest::newRow("an unshown telephone") << QStringLiteral("LXRDH1") << QVariant(QStringLiteral("13812345678"));
        QTest::newRow("an unshown memo-like text") << QStringLiteral("CZFBZ1") << QVariant(QStringLiteral("已看房"));
        // R00000 matches no seeded key and sorts before all of them, so after the refresh the
        // edited row moves from record 33 to record 0.
        QTest::newRow("the shown column of the order") << QStringLiteral("SJH") << QVariant(QStringLiteral("R00000"));
        QTest::newRow("an unshown date") << QStringLiteral("BJRQ") << QVariant(QDate(2025, 3, 4));
    }

    /// An edit of a row read narrow is written and checked against the file
    /// like any other: no other field changes, no false conflict.
    void editAndSave()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        DataSet ds(&m_db);
        usePages(ds);
        ds.setShownFields(SimpleView);
        ds.setSql(Sql(Rentals, {}, QStringLiteral("SJH")));
        ds.open();
        // The id, not the position, finds this row again later.
        QVERIFY(ds.moveTo(33));
        const qint64 id = ds.currentId();
        // Taken from a whole-row data set at the same record, so these are the stored values
        // before the edit.
        QVector<QVariant> before;
        {
            auto ref = stored(QStringLiteral("SJH"));
            QVERIFY(ref->moveTo(33));
            for (int f = 0; f < ref->fieldCount(); ++f)
                before << ref->value(f);
        }
        ds.setValue(field, value);
        QCOMPARE(ds.value(field), value);
        QVERIFY(ds.post());

        // A count by id: exactly one row, so the post changed that row rather than adding or
        // removing one.
        auto row = m_db.prepare(Sql(QStringLiteral("SELECT COUNT(*) FROM TbRental WHERE ID=?"), {id}));
        QVERIFY(row->step());
        QCOMPARE(row->int64(0), 1);
        row.reset();
        const int edited = ds.fieldIndex(field);
        for (int f = 0; f < ds.fieldCount(); ++f)
            if (f != edited)
                QCOMPARE(ds.value(f), before.at(f));
        // The written row keeps its place until refreshed; the file holds what was typed.
        auto ref = stored(QStringLiteral("SJH"));
        // Found by id whatever its new place in SJH order.
        QVERIFY(ref->locate(id));
        for (int f = 0; f < ds.fieldCount(); ++f)
            QCOMPARE(ds.value(f), ref->value(f));
        // After refresh the edited row takes its new place, and the whole result is checked again
        // against the fresh reference.
        QVERIFY(ds.refresh());
        compareAll(ds, *ref);
        // Back as it was, for the next case.
        QVERIFY(ds.locate(id));
        // before holds the seeded value, so the field goes back to what initTestCase wrote, which
        // later cases read.
        ds.setValue(field, before.at(edited));
        QVERIFY(ds.post());
    }

    void failedSave_data()
    {
        QTest::addColumn<bool>("changedElsewhere");
        QTest::newRow("another connection changed an unshown field") << true;
        QTest::newRow("a text too long for its column") << false;
    }

    /// A save that fails keeps what was typed and what was read; after
    /// cancelling, every field reads as stored.
    void failedSave()
    {
        QFETCH(bool, changedElsewhere);
        DataSet ds(&m_db);
        usePages(ds);
        ds.setShownFields(SimpleView);
        ds.setSql(Sql(Rentals, {}, QStringLiteral("SJH")));
        ds.open();
        QVERIFY(ds.moveTo(12));
        const qint64 id = ds.currentId();
        QVector<QVariant> read;
        {
            auto ref = stored(QStringLiteral("SJH"));
            QVERIFY(ref->moveTo(12));
            for (int f = 0; f < ref->fieldCount(); ++f)
                read << ref->value(f);
        }
        const int typed = ds.fieldIndex(QStringLiteral("LXRDH1"));
        // Forty-one digits in the second case; the post must be refused for this text, while the
        // first case's eleven-digit number is ordinary.
        const QString text = changedElsewhere ? QStringLiteral("13700000000") : QString(41, QLatin1Char('9'));
        ds.setValue(typed, text);

        // Stays closed in the second case; in the first it is a second connection to the same
        // file, whose write this data set has not read.
        Database other;
        if (changedElsewhere) {
            other.open(m_path, test::DataPassword);
            // ZXQK is not in SimpleView, so the conflict lies in a field the narrow data set never
            // showed.
            other.execute(Sql(QStringLiteral("UPDATE TbRental SET ZXQK='简装' WHERE ID=?"), {id}));
        }
        // Either way the post throws EngineError and the data set stays in Edit.
        QVERIFY_THROWS_EXCEPTION(EngineError, ds.post());
        QCOMPARE(ds.state(), DataSet::State::Edit);
        for (int f = 0; f < ds.fieldCount(); ++f)
            QCOMPARE(ds.value(f), f == typed ? QVariant(text) : read.at(f));
        // cancel drops the typed value; refresh then reads the file again, which in the first case
        // includes the other connection's write.
        ds.cancel();
        QVERIFY(ds.refresh());
        auto ref = stored(QStringLiteral("SJH"));
        compareAll(ds, *ref);
        if (changedElsewhere) {
            QVERIFY(ds.locate(id));
            QCOMPARE(ds.asText(QStringLiteral("ZXQK")), QStringLiteral("简装"));
            // The typed telephone never reached the file.
            QCOMPARE(ds.value(typed), read.at(typed));
            // Writes back the seeded ZXQK through the second connection, so the file matches the
            // seed again.
            other.execute(Sql(QStringLiteral("UPDATE TbRental SET ZXQK=? WHERE ID=?"),
                              {read.at(ds.fieldIndex(QStringLiteral("ZXQK"))), id}));
        }
    }
};

// Builds a QCoreApplication with no GUI and runs the private slots in declaration order,
// initTestCase first.
QTEST_GUILESS_MAIN(TestDataSetColumns)
#include "TestDataSetColumns.moc"
