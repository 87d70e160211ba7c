/*
 * Tests DataSet against a fresh copy of a blank keyed file for each test, seeded with three rental
 * rows, 00000001 to 00000003, and opened with SJH given as the key the rows are ordered by.
 * EventLog turns every signal a data set sends into a short string, so the order of signals can be
 * compared as a list. readElsewhere reads through a second connection to show what actually
 * reached the file. The tests cover the Browse, Edit and Insert states and the signals each move
 * sends, cursor bounds, immediate writes and cancel, computed and read-only columns, rows kept at
 * their places across paging and caching, typed input and length checks, master-detail links,
 * dependent rows written in the same step, and data sets closing with their database.
 */
#include "datastore/DataSet.h"
#include "support/TestFiles.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace brel;

namespace {

// ZTW_TXT is computed from the state code ZTW. It has no source table, so it is read-only. Tests
// append a WHERE clause to this text.
const QString RentalSql = QStringLiteral(
    "SELECT *, CASE ZTW WHEN '00' THEN '未出租' WHEN '01' THEN '已出租' WHEN '02' THEN '已作废' ELSE '' END AS ZTW_TXT "
    "FROM TbRental");

/// Writes every signal of a data set as a short text, in order.
class EventLog : public QObject {
public:
    // State names come from the enum's meta data, so State::Browse is logged as state:Browse. A
    // dataChanged with a negative field is logged as data:-1 instead of a field name.
    explicit EventLog(DataSet *ds) : ds(ds)
    {
        connect(ds, &DataSet::stateChanged, this, [this](DataSet::State s) {
            events << QStringLiteral("state:") +
                          QString::fromLatin1(QMetaEnum::fromType<DataSet::State>().valueToKey(int(s)));
        });
        connect(ds, &DataSet::newRecord, this, [this] { events << QStringLiteral("newRecord"); });
        connect(ds, &DataSet::aboutToPost, this,
                [this](DataSet::PostVeto *) { events << QStringLiteral("aboutToPost"); });
        // Only beforePost sets the veto here. With vetoPosts true the post is abandoned, as the
        // post vetoed case checks.
        connect(ds, &DataSet::beforePost, this, [this](DataSet::PostVeto *veto) {
            events << QStringLiteral("beforePost");
            veto->abandon = vetoPosts;
        });
        connect(ds, &DataSet::afterPost, this, [this] { events << QStringLiteral("afterPost"); });
        connect(ds, &DataSet::afterCancel, this, [this] { events << QStringLiteral("afterCancel"); });
        connect(ds, &DataSet::afterDelete, this, [this] { events << QStringLiteral("afterDelete"); });
        connect(ds, &DataSet::afterScroll, this, [this] { events << QStringLiteral("afterScroll"); });
        connect(ds, &DataSet::afterOpen, this, [this] { events << QStringLiteral("afterOpen"); });
        connect(ds, &DataSet::afterClose, this, [this] { events << QStringLiteral("afterClose"); });
        connect(this->ds, &DataSet::dataChanged, this, [this](int field) {
            events << QStringLiteral("data:") + (field < 0 ? QStringLiteral("-1") : this->ds->fieldInfo(field).name);
        });
    }
    DataSet *ds;
    QStringList events;
    // Read at each beforePost, so it can be switched on after the setup has already posted.
    bool vetoPosts = false;
};

} // namespace

class TestDataSet : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_path;
    // Opened in init on the test's own file, and dropped in cleanup.
    std::unique_ptr<Database> m_db;

    // Inserts straight through the connection, bypassing any data set, and returns the new row's
    // ID. An empty address becomes 地址 plus the receipt number, such as 地址00000001, which later
    // checks expect.
    qint64 addRental(const QString &sjh, const QString &ztw = QStringLiteral("00"), const QString &fwdz = QString())
    {
        m_db->execute(Sql(QStringLiteral("INSERT INTO TbRental (SJH, ZTW, FWDZ, LRRQ) VALUES (?, ?, ?, ?)"),
                          {sjh, ztw, fwdz.isEmpty() ? QStringLiteral("地址") + sjh : fwdz, QDate(2024, 1, 2)}));
        return m_db->lastInsertId();
    }
    /// Reads a value through a second connection, as another program would.
    QVariant readElsewhere(const QString &sql, const QVariantList &values = {})
    {
        Database other;
        other.open(m_path, test::DataPassword);
        auto st = other.prepare(Sql(sql, values));
        // A missing row reads as the text <no row>, so it cannot pass for a null or an empty
        // value.
        return st->step() ? st->value(0) : QVariant(QStringLiteral("<no row>"));
    }
    // Opens a data set on RentalSql plus an optional WHERE clause with bound values, keyed on SJH.
    // With no clause it holds all three seeded rows and starts at row 0.
    std::unique_ptr<DataSet> rentals(const QString &where = {}, const QVariantList &values = {})
    {
        auto ds = std::make_unique<DataSet>(m_db.get());
        ds->setSql(Sql(RentalSql + where, values, QStringLiteral("SJH")));
        ds->open();
        return ds;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The blank template is made once per run; init copies it for each test.
        test::makeBlankFile(m_dir.filePath(QStringLiteral("blank.mdb")));
    }
    void init()
    {
        // Data rows of one test function share this name. The earlier row's file is removed first
        // because QFile::copy will not overwrite.
        m_path = m_dir.filePath(QStringLiteral("数据 %1.mdb").arg(QTest::currentTestFunction()));
        QFile::remove(m_path);
        QVERIFY(QFile::copy(m_dir.filePath(QStringLiteral("blank.mdb")), m_path));
        m_db = std::make_unique<Database>();
        m_db->open(m_path, test::DataPassword);
        addRental(QStringLiteral("00000001"));
        addRental(QStringLiteral("00000002"));
        addRental(QStringLiteral("00000003"));
    }
    void cleanup() { m_db.reset(); }

    // Each row names a setup done before the log is cleared, the action under test, the exact
    // signals it must send, and the state and row number it must leave behind.
    void eventOrder_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<DataSet::State>("state");
        QTest::addColumn<int>("recNo");

        // A successful post sends both veto signals, returns to Browse, and ends with afterPost
        // and a data:-1 change. Posting an edit and posting an append send the same list.
        const QStringList postEvents = {"aboutToPost", "beforePost", "state:Browse", "afterPost", "data:-1"};
        QTest::newRow("open") << "closed"
                              << "open" << QStringList{"state:Browse", "afterOpen", "afterScroll", "data:-1"}
                              << DataSet::State::Browse << 0;
        QTest::newRow("close") << ""
                               << "close" << QStringList{"state:Inactive", "afterClose"} << DataSet::State::Inactive
                               << -1;
        // The appended row sits at index 3, after the three existing rows.
        QTest::newRow("append") << ""
                                << "append" << QStringList{"state:Insert", "newRecord", "data:-1"}
                                << DataSet::State::Insert << 3;
        // setValue in Browse switches to Edit on its own before reporting the changed field.
        QTest::newRow("setValue auto-edits")
            << ""
            << "setValue" << QStringList{"state:Edit", "data:FWDZ"} << DataSet::State::Edit << 0;
        QTest::newRow("setValue while editing") << "edit"
                                                << "setValue" << QStringList{"data:FWDZ"} << DataSet::State::Edit << 0;
        QTest::newRow("post edit") << "edit"
                                   << "post" << postEvents << DataSet::State::Browse << 0;
        QTest::newRow("post append") << "append"
                                     << "post" << postEvents << DataSet::State::Browse << 3;
        // A vetoed post stops after beforePost. The state stays Edit and nothing reaches the file,
        // as checked at the end of eventOrder.
        QTest::newRow("post vetoed") << "edit veto"
                                     << "post" << QStringList{"aboutToPost", "beforePost"} << DataSet::State::Edit << 0;
        QTest::newRow("cancel edit") << "edit"
                                     << "cancel" << QStringList{"state:Browse", "afterCancel", "data:-1"}
                                     << DataSet::State::Browse << 0;
        // Cancelling an append drops the new row and returns to row 0, where the data set stood
        // before the append.
        QTest::newRow("cancel append") << "append"
                                       << "cancel" << QStringList{"state:Browse", "afterCancel", "data:-1"}
                                       << DataSet::State::Browse << 0;
        QTest::newRow("next") << ""
                              << "next" << QStringList{"afterScroll", "data:-1"} << DataSet::State::Browse << 1;
        // Moving while editing posts first, so the post signals come before the scroll.
        QTest::newRow("next while editing posts")
            << "edit"
            << "next" << postEvents + QStringList{"afterScroll", "data:-1"} << DataSet::State::Browse << 1;
        // Moving past either end sends nothing and keeps the current row.
        QTest::newRow("next on last row") << "last"
                                          << "next" << QStringList{} << DataSet::State::Browse << 2;
        QTest::newRow("prior on first row") << ""
                                            << "prior" << QStringList{} << DataSet::State::Browse << 0;
        QTest::newRow("last") << ""
                              << "last" << QStringList{"afterScroll", "data:-1"} << DataSet::State::Browse << 2;
        QTest::newRow("remove") << ""
                                << "remove" << QStringList{"afterDelete", "afterScroll", "data:-1"}
                                << DataSet::State::Browse << 0;
        // Removing while editing sends no post and no afterCancel; only state:Browse comes before
        // the delete signals.
        QTest::newRow("remove while editing")
            << "edit"
            << "remove" << QStringList{"state:Browse", "afterDelete", "afterScroll", "data:-1"}
            << DataSet::State::Browse << 0;
        // locate finds 00000003 at row 2 and sends the same signals as a scroll.
        QTest::newRow("locate") << ""
                                << "locate" << QStringList{"afterScroll", "data:-1"} << DataSet::State::Browse << 2;
    }
    void eventOrder()
    {
        QFETCH(QString, setup);
        QFETCH(QString, action);
        QFETCH(QStringList, expected);
        QFETCH(DataSet::State, state);
        QFETCH(int, recNo);

        auto ds = rentals();
        EventLog log(ds.get());
        if (setup == QLatin1String("closed"))
            ds->close();
        if (setup.startsWith(QLatin1String("edit")))
            ds->setValue(QStringLiteral("FWDZ"), QStringLiteral("新地址"));
        if (setup == QLatin1String("edit veto"))
            log.vetoPosts = true;
        if (setup == QLatin1String("append"))
            ds->append();
        if (setup == QLatin1String("last"))
            ds->last();
        // Signals from the setup are dropped, so only the action's own signals are compared.
        log.events.clear();

        if (action == QLatin1String("open"))
            ds->open();
        else if (action == QLatin1String("close"))
            ds->close();
        else if (action == QLatin1String("append"))
            ds->append();
        else if (action == QLatin1String("setValue"))
            ds->setValue(QStringLiteral("FWDZ"), QStringLiteral("另一个地址"));
        else if (action == QLatin1String("post"))
            ds->post();
        else if (action == QLatin1String("cancel"))
            ds->cancel();
        else if (action == QLatin1String("next"))
            ds->next();
        else if (action == QLatin1String("prior"))
            ds->prior();
        else if (action == QLatin1String("last"))
            ds->last();
        else if (action == QLatin1String("remove"))
            ds->remove();
        else if (action == QLatin1String("locate"))
            QVERIFY(ds->locate(QStringLiteral("SJH"), QStringLiteral("00000003")));

        QCOMPARE(log.events, expected);
        QCOMPARE(ds->state(), state);
        QCOMPARE(ds->recNo(), recNo);
        // After the vetoed post, the data set still shows the edited address while the file still
        // holds the seeded one.
        if (setup == QLatin1String("edit veto")) {
            QCOMPARE(ds->asText(QStringLiteral("FWDZ")), QStringLiteral("新地址"));
            QCOMPARE(readElsewhere(QStringLiteral("SELECT FWDZ FROM TbRental WHERE SJH='00000001'")).toString(),
                     QStringLiteral("地址00000001"));
        }
    }

    void cursorBofEof()
    {
        auto ds = rentals();
        QVERIFY(ds->bof());
        QVERIFY(!ds->eof());
        ds->prior();
        QVERIFY(ds->bof());
        QCOMPARE(ds->recNo(), 0);
        ds->next();
        QVERIFY(!ds->bof());
        ds->next();
        QCOMPARE(ds->asText(QStringLiteral("SJH")), QStringLiteral("00000003"));
        QVERIFY(!ds->eof());
        // next on the last row sets eof but stays on row 2 with its values.
        ds->next();
        QVERIFY(ds->eof());
        QCOMPARE(ds->recNo(), 2);
        QCOMPARE(ds->asText(QStringLiteral("SJH")), QStringLiteral("00000003"));
        ds->first();
        QVERIFY(ds->bof());
        QVERIFY(!ds->eof());

        // A bookmark taken on row 0 brings the data set back there from the last row.
        const DataSet::Bookmark mark = ds->bookmark();
        ds->last();
        QVERIFY(ds->gotoBookmark(mark));
        QCOMPARE(ds->recNo(), 0);
        // A failed locate by ID leaves the current row unchanged.
        QVERIFY(!ds->locate(qint64(9999)));
        QCOMPARE(ds->recNo(), 0);

        // An empty result is both bof and eof, with recNo -1. setValue throws instead of entering
        // Edit, so the state stays Browse.
        auto empty = rentals(QStringLiteral(" WHERE ZTW=?"), {QStringLiteral("99")});
        QVERIFY(empty->isEmpty());
        QVERIFY(empty->bof());
        QVERIFY(empty->eof());
        QCOMPARE(empty->recNo(), -1);
        QCOMPARE(empty->recordCount(), 0);
        QVERIFY_THROWS_EXCEPTION(EngineError, empty->setValue(QStringLiteral("FWDZ"), QStringLiteral("x")));
        QCOMPARE(empty->state(), DataSet::State::Browse);
    }

    void writesAtOnceAndCancelRestores()
    {
        auto ds = rentals();
        ds->append();
        ds->setValue(QStringLiteral("SJH"), QStringLiteral("00000009"));
        ds->setValue(QStringLiteral("ZJ"), QStringLiteral("1500.50"));
        // post writes at once: the new row, with its generated ID, is visible to a second
        // connection straight away. ZJ given as the text 1500.50 is stored as the number 1500.5.
        ds->post();
        const qint64 id = ds->currentId();
        QVERIFY(id > 0);
        QCOMPARE(ds->recordCount(), 4);
        QCOMPARE(readElsewhere(QStringLiteral("SELECT SJH FROM TbRental WHERE ID=?"), {id}).toString(),
                 QStringLiteral("00000009"));
        QCOMPARE(readElsewhere(QStringLiteral("SELECT ZJ FROM TbRental WHERE ID=?"), {id}).toDouble(), 1500.5);

        // After post the data set stays on the appended row, so this edits that row.
        ds->setValue(QStringLiteral("FWDZ"), QStringLiteral("人民路 1 号"));
        ds->post();
        QCOMPARE(readElsewhere(QStringLiteral("SELECT FWDZ FROM TbRental WHERE ID=?"), {id}).toString(),
                 QStringLiteral("人民路 1 号"));

        ds->first();
        const QString before = ds->asText(QStringLiteral("FWDZ"));
        ds->setValue(QStringLiteral("FWDZ"), QStringLiteral("不要的地址"));
        ds->setValue(QStringLiteral("LC"), 7);
        QCOMPARE(ds->asText(QStringLiteral("FWDZ")), QStringLiteral("不要的地址"));
        // cancel restores every field changed since the edit began: FWDZ, and also LC back to
        // null. Nothing was written to the file.
        ds->cancel();
        QCOMPARE(ds->asText(QStringLiteral("FWDZ")), before);
        QVERIFY(ds->isNull(QStringLiteral("LC")));
        QCOMPARE(readElsewhere(QStringLiteral("SELECT FWDZ FROM TbRental WHERE ID=?"), {ds->currentId()}).toString(),
                 before);

        // Removing the last row moves to the prior one; others move to the next.
        ds->last();
        ds->remove();
        QCOMPARE(ds->recordCount(), 3);
        // With rows 0 to 3, removing row 3 lands on row 2.
        QCOMPARE(ds->recNo(), 2);
        QCOMPARE(readElsewhere(QStringLiteral("SELECT COUNT(*) FROM TbRental WHERE ID=?"), {id}).toInt(), 0);
        ds->first();
        // The ID at row 1 is read before row 0 is removed, because after the removal that row
        // becomes row 0 and is current.
        const qint64 second = ds->valueAt(1, ds->fieldIndex(QStringLiteral("ID"))).toLongLong();
        ds->remove();
        QCOMPARE(ds->recNo(), 0);
        QCOMPARE(ds->currentId(), second);
        QCOMPARE(ds->recordCount(), 2);
    }

    void computedColumnAfterPost()
    {
        auto ds = rentals();
        QCOMPARE(ds->asText(QStringLiteral("ZTW_TXT")), QStringLiteral("未出租"));
        const FieldInfo &computed = ds->fieldInfo(ds->fieldIndex(QStringLiteral("ZTW_TXT")));
        // ZTW_TXT has no source table and is read-only, as is ID. setValue on either throws.
        QVERIFY(computed.readOnly);
        QVERIFY(computed.table.isEmpty());
        QVERIFY(ds->fieldInfo(ds->fieldIndex(QStringLiteral("ID"))).readOnly);
        QVERIFY_THROWS_EXCEPTION(EngineError, ds->setValue(QStringLiteral("ZTW_TXT"), QStringLiteral("x")));
        QVERIFY_THROWS_EXCEPTION(EngineError, ds->setValue(QStringLiteral("ID"), 5));

        ds->setValue(QStringLiteral("ZTW"), QStringLiteral("01"));
        ds->post();
        // After post, ZTW_TXT shows the text for the new code, 01 giving 已出租, so the posted row's
        // computed column is brought up to date.
        QCOMPARE(ds->asText(QStringLiteral("ZTW_TXT")), QStringLiteral("已出租"));
        ds->append();
        ds->setValue(QStringLiteral("SJH"), QStringLiteral("00000010"));
        ds->setValue(QStringLiteral("ZTW"), QStringLiteral("02"));
        ds->post();
        QCOMPARE(ds->asText(QStringLiteral("ZTW_TXT")), QStringLiteral("已作废"));
    }

    void appendedRowStaysUntilRefresh()
    {
        auto ds = rentals(QStringLiteral(" WHERE ZTW=?"), {QStringLiteral("00")});
        ds->next();
        ds->append();
        ds->setValue(QStringLiteral("SJH"), QStringLiteral("00000000"));
        ds->setValue(QStringLiteral("ZTW"), QStringLiteral("01"));
        // The appended row has ZTW 01, outside the filter, and SJH 00000000, which would sort
        // first. It still stays at the end, at row 3.
        ds->post();
        const qint64 appended = ds->currentId();
        QCOMPARE(ds->recNo(), 3);
        QCOMPARE(ds->recordCount(), 4);
        QCOMPARE(ds->asText(QStringLiteral("SJH")), QStringLiteral("00000000"));
        QCOMPARE(ds->asText(QStringLiteral("ZTW_TXT")), QStringLiteral("已出租"));
        ds->first();
        QStringList seen;
        for (int i = 0; i < ds->recordCount(); ++i)
            seen << ds->valueAt(i, ds->fieldIndex(QStringLiteral("SJH"))).toString();
        QCOMPARE(seen, (QStringList{"00000001", "00000002", "00000003", "00000000"}));

        // An edited row keeps its place even when its sort key changes.
        ds->moveTo(1);
        const qint64 edited = ds->currentId();
        ds->setValue(QStringLiteral("SJH"), QStringLiteral("00000099"));
        ds->post();
        // With pages and cache of a single row, the loop reaches rows beyond what is held. The
        // edited and appended rows still come back at their kept places.
        ds->setPageSize(1);
        ds->setCacheLimit(1);
        seen.clear();
        for (int i = 0; i < ds->recordCount(); ++i)
            seen << ds->valueAt(i, ds->fieldIndex(QStringLiteral("SJH"))).toString();
        QCOMPARE(seen, (QStringList{"00000001", "00000099", "00000003", "00000000"}));

        // The appended row is found at its place, and removing it leaves the rest in order.
        ds->first();
        QVERIFY(ds->locate(appended));
        QCOMPARE(ds->recNo(), 3);
        ds->remove();
        QCOMPARE(ds->recordCount(), 3);
        QCOMPARE(ds->recNo(), 2);
        QCOMPARE(ds->asText(QStringLiteral("SJH")), QStringLiteral("00000003"));
        QVERIFY(ds->locate(edited));
        QCOMPARE(ds->recNo(), 1);

        // refresh runs the query again. The edited row, now 00000099, sorts last at row 2 and
        // stays current, and 00000003 moves up to row 1.
        ds->refresh();
        QCOMPARE(ds->recordCount(), 3);
        QCOMPARE(ds->asText(QStringLiteral("SJH")), QStringLiteral("00000099"));
        QCOMPARE(ds->recNo(), 2);
        QCOMPARE(ds->valueAt(1, ds->fieldIndex(QStringLiteral("SJH"))).toString(), QStringLiteral("00000003"));
    }

    // A long session writing many rows: pages still read (the rows kept at
    // their places are let go past a bound), and every row is there once.
    void manyWrittenRowsAreReadOnce()
    {
        // 1100 appended rows plus the three seeded ones make 1103. The names N0000000 to N0001099
        // sort after the seeded receipts, so the expected order is the seeded rows first, then the
        // new ones in the order written.
        auto ds = rentals(QStringLiteral(" WHERE ZTW=?"), {QStringLiteral("00")});
        ds->setPageSize(50);
        for (int i = 0; i < 1100; ++i) {
            ds->append();
            ds->setValue(QStringLiteral("SJH"), QStringLiteral("N%1").arg(i, 7, 10, QLatin1Char('0')));
            ds->setValue(QStringLiteral("ZTW"), QStringLiteral("00"));
            ds->post();
        }
        ds->first();
        ds->setValue(QStringLiteral("LXR"), QStringLiteral("改过"));
        ds->post();
        // A cache of one row makes the reads below go through the pages rather than what is
        // already held.
        ds->setCacheLimit(1);
        QCOMPARE(ds->recordCount(), 1103);
        QStringList seen;
        for (int i = 0; i < ds->recordCount(); ++i)
            seen << ds->valueAt(i, ds->fieldIndex(QStringLiteral("SJH"))).toString();
        QCOMPARE(seen.mid(0, 4), (QStringList{"00000001", "00000002", "00000003", "N0000000"}));
        QCOMPARE(seen.last(), QStringLiteral("N0001099"));
        // Turning the list into a set checks that no row was read twice, since the set's size must
        // still equal the count.
        QCOMPARE(QSet<QString>(seen.cbegin(), seen.cend()).size(), 1103);
        // locate by the ID of the last row reaches row 1102.
        QVERIFY(ds->locate(ds->valueAt(1102, ds->fieldIndex(QStringLiteral("ID"))).toLongLong()));
        QCOMPARE(ds->recNo(), 1102);
    }

    /// How many rows exist, asked up to a bound past the end before the
    /// rows near the end were read: the pages read from past the end find
    /// nothing there, which does not tell where the end is.
    void availableRowsPastTheEnd_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<int>("readAhead");
        QTest::addColumn<int>("upTo");
        QTest::newRow("a probe past a short result") << 7 << 8 << 4 << 10;
        QTest::newRow("a probe far past the end") << 150 << 50 << 41 << 200;
        QTest::newRow("a probe at the end") << 7 << 8 << 4 << 7;
        QTest::newRow("a probe inside the result") << 150 << 50 << 41 << 100;
    }

    void availableRowsPastTheEnd()
    {
        QFETCH(int, rows);
        QFETCH(int, pageSize);
        QFETCH(int, readAhead);
        QFETCH(int, upTo);
        // Adds rows 4 up to rows, so the table holds exactly rows rentals numbered from 00000001.
        for (int i = 4; i <= rows; ++i)
            addRental(QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')));
        auto ds = rentals(QString(), {});
        ds->setPageSize(pageSize);
        ds->setReadAhead(readAhead);
        // Closing and reopening makes the page size and read-ahead apply from the first read.
        ds->close();
        ds->open();
        // availableRows counts no more than exist. For example, 7 rows with page size 8 asked up
        // to 10 gives 7, while 150 rows asked up to 100 gives 100.
        QCOMPARE(ds->availableRows(upTo), std::min(rows, upTo));
        QCOMPARE(ds->recordCount(), rows);
        QCOMPARE(ds->valueAt(rows - 1, ds->fieldIndex(QStringLiteral("SJH"))).toString(),
                 QStringLiteral("%1").arg(rows, 8, 10, QLatin1Char('0')));
    }

    void refreshKeepsRow()
    {
        auto ds = rentals();
        ds->moveTo(1);
        const qint64 id = ds->currentId();
        // 00000000 sorts before the current row, so after refresh the same ID is found one row
        // further on, at row 2.
        addRental(QStringLiteral("00000000"));
        ds->refresh();
        QCOMPARE(ds->currentId(), id);
        QCOMPARE(ds->recNo(), 2);
        QCOMPARE(ds->recordCount(), 4);

        // When the current row is deleted elsewhere, refresh moves to another existing row.
        m_db->execute(Sql(QStringLiteral("DELETE FROM TbRental WHERE ID=?"), {id}));
        ds->refresh();
        QCOMPARE(ds->recordCount(), 3);
        QVERIFY(ds->currentId() != id);
        QVERIFY(ds->currentId() != 0);
    }

    void tooLongText_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // Limits count characters, not bytes: 100 Chinese characters fit FWDZ's limit of 100.
        QTest::newRow("100 Chinese characters fit") << "FWDZ" << QString(100, QChar(0x8def)) << "";
        QTest::newRow("101 characters") << "FWDZ" << QString(101, QLatin1Char('a'))
                                        << "“FWDZ”的内容太长，最多 100 个字符。";
        QTest::newRow("receipt number of 11") << "SJH"
                                              << "12345678901"
                                              << "“SJH”的内容太长，最多 10 个字符。";
        QTest::newRow("state code of 3") << "ZTW"
                                         << "000"
                                         << "“ZTW”的内容太长，最多 2 个字符。";
    }
    void tooLongText()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, error);
        auto ds = rentals();
        const qint64 id = ds->currentId();
        const QVariant before = readElsewhere(QStringLiteral("SELECT %1 FROM TbRental WHERE ID=?").arg(field), {id});
        // The length check happens at post, not at setValue. The error is caught so its message
        // can be compared; it stays empty when the post succeeds.
        ds->setValue(field, text);
        QString message;
        try {
            ds->post();
        } catch (const EngineError &e) {
            message = e.message();
        }
        QCOMPARE(message, error);
        if (error.isEmpty()) {
            QCOMPARE(readElsewhere(QStringLiteral("SELECT %1 FROM TbRental WHERE ID=?").arg(field), {id}).toString(),
                     text);
            return;
        }
        // A refused post keeps the Edit state and the typed text, and nothing is written.
        QCOMPARE(ds->state(), DataSet::State::Edit);
        QCOMPARE(ds->asText(field), text);
        QCOMPARE(readElsewhere(QStringLiteral("SELECT %1 FROM TbRental WHERE ID=?").arg(field), {id}), before);
    }

    void typedInput_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<QVariant>("expected"); // invalid = refused
        // Text for an integer field is trimmed, so " 12 " gives 12.
        QTest::newRow("integer from text") << "LC" << QVariant(QStringLiteral(" 12 ")) << QVariant(12);
        QTest::newRow("integer refuses letters") << "LC" << QVariant(QStringLiteral("十二")) << QVariant();
        QTest::newRow("integer refuses decimals") << "LC" << QVariant(QStringLiteral("1.5")) << QVariant();
        // Money is held as a raw integer scaled by 10000, so 1234.5 becomes 12345000.
        QTest::newRow("money from text") << "ZJ" << QVariant(QStringLiteral("1234.5"))
                                         << QVariant::fromValue(Money::fromRaw(12345000));
        QTest::newRow("money refuses text") << "ZJ" << QVariant(QStringLiteral("12元")) << QVariant();
        QTest::newRow("date from text") << "JGRQ" << QVariant(QStringLiteral("2024-02-29"))
                                        << QVariant(QDate(2024, 2, 29));
        // 2023 has no 29 February, so the date is refused.
        QTest::newRow("date refuses bad day") << "JGRQ" << QVariant(QStringLiteral("2023-02-29")) << QVariant();
        QTest::newRow("date with time") << "LRRQ" << QVariant(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)))
                                        << QVariant(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        QTest::newRow("bool") << "GGFB" << QVariant(true) << QVariant(true);
        // Empty text is stored as null. <null> is a marker this test checks for, not a stored
        // value.
        QTest::newRow("empty text is null") << "LC" << QVariant(QString()) << QVariant(QStringLiteral("<null>"));
    }
    void typedInput()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, input);
        QFETCH(QVariant, expected);
        auto ds = rentals();
        // An invalid expected value means setValue must throw, with the field name in typographic
        // quotes in the message.
        if (!expected.isValid()) {
            try {
                ds->setValue(field, input);
                QFAIL("the input should have been refused");
            } catch (const EngineError &e) {
                QVERIFY2(e.message().contains(QStringLiteral("“%1”").arg(field)), qPrintable(e.message()));
            }
            return;
        }
        ds->setValue(field, input);
        ds->post();
        // Read back as stored, through a fresh data set.
        auto again = rentals(QStringLiteral(" WHERE ID=?"), {ds->currentId()});
        if (expected.toString() == QLatin1String("<null>")) {
            QVERIFY(again->isNull(field));
            return;
        }
        QCOMPARE(again->value(field), expected);
        // The type must match too: 12 must come back as an int, not as text.
        QCOMPARE(again->value(field).metaType(), expected.metaType());
    }

    void storedTypesAndText()
    {
        // Values are written by plain SQL, bypassing the data set, to check how each column type
        // is read back.
        m_db->execute(
            Sql(QStringLiteral("UPDATE TbRental SET ZJ=1234.5, LC=3, JGRQ='2020-03-04', GZBJRQ='2020-03-04 05:06:07', "
                               "GGFB=1, YS=0, JZMJ=NULL WHERE SJH='00000001'")));
        auto ds = rentals();
        QCOMPARE(ds->value(QStringLiteral("ZJ")).value<Money>(), Money::fromRaw(12345000));
        QCOMPARE(ds->asText(QStringLiteral("ZJ")), Money::fromRaw(12345000).toString());
        QCOMPARE(ds->value(QStringLiteral("LC")).metaType().id(), int(QMetaType::Int));
        QCOMPARE(ds->value(QStringLiteral("JGRQ")), QVariant(QDate(2020, 3, 4)));
        QCOMPARE(ds->asText(QStringLiteral("JGRQ")), QStringLiteral("2020-03-04"));
        QCOMPARE(ds->value(QStringLiteral("GZBJRQ")), QVariant(QDateTime(QDate(2020, 3, 4), QTime(5, 6, 7))));
        QCOMPARE(ds->value(QStringLiteral("GGFB")), QVariant(true));
        // The stored values 1 and 0 read as true and false in the bool columns.
        QCOMPARE(ds->value(QStringLiteral("YS")), QVariant(false));
        QVERIFY(ds->value(QStringLiteral("JZMJ")).isNull());
        // A null reads as empty text and as a default Money.
        QCOMPARE(ds->asText(QStringLiteral("JZMJ")), QString());
        QCOMPARE(ds->asMoney(QStringLiteral("JZMJ")), Money());
        // Field names are looked up without regard to case.
        QCOMPARE(ds->fieldInfo(ds->fieldIndex(QStringLiteral("fwdz"))).size, 100);
        QCOMPARE(ds->fieldInfo(ds->fieldIndex(QStringLiteral("ZJ"))).type, FieldType::Money);
        QCOMPARE(ds->fieldInfo(ds->fieldIndex(QStringLiteral("FXT"))).type, FieldType::Memo);
        QCOMPARE(ds->fieldInfo(ds->fieldIndex(QStringLiteral("GGFB"))).type, FieldType::Bool);
        // An unknown name gives -1 from fieldIndex, while value throws.
        QCOMPARE(ds->fieldIndex(QStringLiteral("NOPE")), -1);
        QVERIFY_THROWS_EXCEPTION(EngineError, ds->value(QStringLiteral("NOPE")));
    }

    void awkwardTextRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("double quotes") << "他说\"好\"";
        QTest::newRow("apostrophe") << "O'Brien's 房";
        QTest::newRow("percent and underscore") << "100%_满意";
        // Text that looks like a statement is stored exactly as typed.
        QTest::newRow("backslash and statement text") << "a\\b'); DROP TABLE TbRental; --";
    }
    void awkwardTextRoundTrip()
    {
        QFETCH(QString, text);
        auto ds = rentals();
        ds->append();
        // The receipt number itself carries quotes, a percent sign and an underscore.
        ds->setValue(QStringLiteral("SJH"), QStringLiteral("Q\"1'%_"));
        ds->setValue(QStringLiteral("FWDZ"), text);
        ds->post();
        const qint64 id = ds->currentId();
        QCOMPARE(readElsewhere(QStringLiteral("SELECT FWDZ FROM TbRental WHERE ID=?"), {id}).toString(), text);
        QCOMPARE(ds->asText(QStringLiteral("FWDZ")), text);
        ds->first();
        // Both locate and a WHERE with the bound text find exactly the stored row.
        QVERIFY(ds->locate(QStringLiteral("FWDZ"), text));
        QCOMPARE(ds->currentId(), id);
        auto again = rentals(QStringLiteral(" WHERE FWDZ=?"), {text});
        QCOMPARE(again->recordCount(), 1);
        QCOMPARE(again->asText(QStringLiteral("SJH")), QStringLiteral("Q\"1'%_"));
    }

    void registerRowWithFewFields_data()
    {
        QTest::addColumn<QString>("table");
        // One data row for each register table that Schema lists.
        for (const QString &t : Schema::registerTables())
            QTest::newRow(qPrintable(t)) << t;
    }
    void registerRowWithFewFields()
    {
        QFETCH(QString, table);
        DataSet ds(m_db.get());
        ds.setSql(Sql(QStringLiteral("SELECT * FROM %1").arg(table)));
        ds.open();
        // Only the few fields set below are given, and post must still succeed for every register
        // table.
        ds.append();
        ds.setValue(QStringLiteral("SJH"), QStringLiteral("00000042"));
        ds.setValue(QStringLiteral("LRR"), QStringLiteral("admin"));
        ds.setValue(QStringLiteral("LRRQ"), QDate::currentDate());
        ds.setValue(QStringLiteral("SSFD"), QStringLiteral("总店"));
        // ZTW and YJJE are set only where the table has a ZTW column.
        if (ds.fieldIndex(QStringLiteral("ZTW")) >= 0) {
            ds.setValue(QStringLiteral("ZTW"), QStringLiteral("00"));
            ds.setValue(QStringLiteral("YJJE"), QVariant::fromValue(Money()));
        }
        ds.post();
        QCOMPARE(ds.state(), DataSet::State::Browse);
        QCOMPARE(
            readElsewhere(QStringLiteral("SELECT SSFD FROM %1 WHERE SJH=?").arg(table), {QStringLiteral("00000042")})
                .toString(),
            QStringLiteral("总店"));
    }

    void detailFollowsMaster()
    {
        m_db->execute(Sql(QStringLiteral("INSERT INTO TbUser (ID, YHDM, YHXM) VALUES (2, 'u2', '张三')")));
        // User 2 gets one rights row, while user 1 has three in the template.
        m_db->execute(Sql(QStringLiteral("INSERT INTO TbRes (ZYMC,LLQX,XZQX,XGQX,SCQX,DYQX,DHQX,GLQX,Sort,YHID) "
                                         "VALUES ('房屋出租',1,0,0,0,0,0,0,1,2)")));
        DataSet master(m_db.get());
        master.setSql(Sql(QStringLiteral("SELECT * FROM TbUser"), {}, QStringLiteral("ID")));
        DataSet detail(m_db.get());
        // :Id is filled from the master's current row, so the detail shows that user's rights,
        // ordered by Sort.
        detail.setSql(Sql(QStringLiteral("SELECT * FROM TbRes WHERE YHID=:Id"), {}, QStringLiteral("Sort")));
        detail.setMaster(&master);
        // Opening the master opens the detail too.
        master.open();
        QVERIFY(detail.isActive());
        QCOMPARE(detail.recordCount(), 3);
        master.next();
        QCOMPARE(detail.recordCount(), 1);
        QCOMPARE(detail.asInt(QStringLiteral("YHID")), 2);
        QCOMPARE(detail.asInt(QStringLiteral("XZQX")), 0);
        master.first();
        QCOMPARE(detail.recordCount(), 3);
        master.append();
        master.setValue(QStringLiteral("YHDM"), QStringLiteral("u3"));
        // A newly posted user has no rights, so the detail stays active but empty.
        master.post();
        QCOMPARE(detail.recordCount(), 0);
        QVERIFY(detail.isActive());
        // Closing the master closes the detail as well.
        master.close();
        QVERIFY(!detail.isActive());
    }

    // What handlers write in rowWritten and aboutToDelete is one step with the row itself.
    void dependentRowsGoWithTheRow()
    {
        auto rights = [this](qint64 user) {
            return readElsewhere(QStringLiteral("SELECT COUNT(*) FROM TbRes WHERE YHID=?"), {user}).toInt();
        };
        DataSet users(m_db.get());
        users.setSql(Sql(QStringLiteral("SELECT * FROM TbUser")));
        users.open();
        bool failWrite = false;
        // rowWritten runs in the same step as the row's own write. When it throws after inserting
        // a right, both the user and the right are undone and the data set stays in Insert.
        connect(&users, &DataSet::rowWritten, this, [&](qint64 id, bool inserted) {
            QVERIFY(inserted);
            m_db->execute(Sql(QStringLiteral("INSERT INTO TbRes (ZYMC,LLQX,XZQX,XGQX,SCQX,DYQX,DHQX,GLQX,Sort,YHID) "
                                             "VALUES ('房屋出租',1,1,1,1,1,1,1,1,?)"),
                              {id}));
            if (failWrite)
                throw EngineError(QStringLiteral("refused"));
        });
        connect(&users, &DataSet::aboutToDelete, this,
                [&](qint64 id) { m_db->execute(Sql(QStringLiteral("DELETE FROM TbRes WHERE YHID=?"), {id})); });

        failWrite = true;
        users.append();
        users.setValue(QStringLiteral("YHXM"), QStringLiteral("张三"));
        QVERIFY_THROWS_EXCEPTION(EngineError, users.post());
        QCOMPARE(users.state(), DataSet::State::Insert);
        QCOMPARE(readElsewhere(QStringLiteral("SELECT COUNT(*) FROM TbUser WHERE YHXM='张三'")).toInt(), 0);
        QCOMPARE(readElsewhere(QStringLiteral("SELECT COUNT(*) FROM TbRes")).toInt(), 3);
        failWrite = false;
        // The second post succeeds, adds one right for the new ID, and leaves no transaction open.
        QVERIFY(users.post());
        const qint64 id = users.currentId();
        QCOMPARE(rights(id), 1);
        QVERIFY(!m_db->inTransaction());

        // A trigger refuses the delete. The right removed in aboutToDelete must come back, so the
        // count stays 1.
        m_db->execute(Sql("CREATE TRIGGER KeepUsers BEFORE DELETE ON TbUser BEGIN SELECT RAISE(ABORT, 'kept'); END"));
        QVERIFY_THROWS_EXCEPTION(EngineError, users.remove());
        QCOMPARE(rights(id), 1);
        m_db->execute(Sql("DROP TRIGGER KeepUsers"));
        // Without the trigger, remove deletes both the user and its right.
        users.remove();
        QCOMPARE(rights(id), 0);
        QCOMPARE(readElsewhere(QStringLiteral("SELECT COUNT(*) FROM TbUser WHERE ID=?"), {id}).toInt(), 0);
    }

    void databaseCloseClosesDataSets()
    {
        auto a = rentals();
        auto b = rentals(QStringLiteral(" WHERE ZTW=?"), {QStringLiteral("00")});
        // An unsaved edit is pending on a when the database closes.
        a->setValue(QStringLiteral("FWDZ"), QStringLiteral("未保存"));
        QSignalSpy closedA(a.get(), &DataSet::afterClose);
        QSignalSpy closedB(b.get(), &DataSet::afterClose);
        // Closing the database closes both data sets, each sending afterClose once, and drops
        // their rows.
        m_db->close();
        QCOMPARE(a->state(), DataSet::State::Inactive);
        QCOMPARE(b->state(), DataSet::State::Inactive);
        QCOMPARE(closedA.count(), 1);
        QCOMPARE(closedB.count(), 1);
        QVERIFY(a->isEmpty());
        QVERIFY(!m_db->isOpen());

        // Opening a data set opens the database again. The unsaved address is gone, and the seeded
        // one reads back.
        a->open();
        QVERIFY(m_db->isOpen());
        QCOMPARE(a->recordCount(), 3);
        QCOMPARE(a->asText(QStringLiteral("FWDZ")), QStringLiteral("地址00000001"));
    }
};

QTEST_GUILESS_MAIN(TestDataSet)
#include "TestDataSet.moc"
