/*
 * Tests DataNavigator's button logic and DataSource's forwarding against a fresh copy of a blank
 * data file holding three TbRental rows. Each test wires a DataSet into a DataSource and the
 * source into a navigator. The enabled buttons are read back as a ten-character mask, and a press
 * is expected to act on the data set only when its button is enabled. The last test checks which
 * signals the source passes on, and that it lets go of a data set that is destroyed.
 */
#include "datastore/DataSet.h"
#include "support/MessageRecorder.h"
#include "support/TestFiles.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace brel;

namespace {
using B = DataNavigator;
// Button order of the masks below: First Prior Next Last Insert Delete Edit Post Cancel Refresh.
QString mask(const DataNavigator &nav)
{
    // Appends one '1' or '0' per button in enum order. For example, only Next, Last, Insert,
    // Delete, Edit and Refresh enabled gives 0011111001.
    QString out;
    for (int b = 0; b < DataNavigator::ButtonCount; ++b)
        out += nav.isEnabled(DataNavigator::Button(b)) ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}
} // namespace

class TestNavigator : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<Database> m_db;

    int rowCount()
    {
        auto st = m_db->prepare(Sql("SELECT COUNT(*) FROM TbRental"));
        // Counts the rows actually in the table, bypassing any data set, or returns -1 if the
        // count query yields no row.
        return st->step() ? int(st->int64(0)) : -1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        test::makeBlankFile(m_dir.filePath(QStringLiteral("blank.mdb")));
    }
    void init()
    {
        // A data-driven function runs init once per row under the same name, so the previous row's
        // copy is removed first, because QFile::copy does not overwrite an existing file.
        m_path = m_dir.filePath(QStringLiteral("%1.mdb").arg(QTest::currentTestFunction()));
        QFile::remove(m_path);
        QVERIFY(QFile::copy(m_dir.filePath(QStringLiteral("blank.mdb")), m_path));
        m_db = std::make_unique<Database>();
        m_db->open(m_path, test::DataPassword);
        for (const char *sjh : {"00000001", "00000002", "00000003"})
            m_db->execute(
                Sql(QStringLiteral("INSERT INTO TbRental (SJH, ZTW) VALUES (?, '00')"), {QString::fromLatin1(sjh)}));
    }
    // Closing the database here releases the file before the next init removes or replaces it.
    void cleanup() { m_db.reset(); }

    void buttonStates_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("expected");
        //                                                        FPNLIDEPCR
        QTest::newRow("no data set") << "none"
                                     << "0000000000";
        QTest::newRow("closed data set") << "closed"
                                         << "0000000000";
        // A freshly opened set sits on the first row of three: First and Prior are off, and Post
        // and Cancel are off outside editing.
        QTest::newRow("just opened") << "open"
                                     << "0011111001";
        QTest::newRow("middle row") << "middle"
                                    << "1111111001";
        QTest::newRow("last row") << "last"
                                  << "1100111001";
        // Moving past either end leaves the record where it was, so these masks match the last row
        // and the first row.
        QTest::newRow("next pressed on the last row") << "past end"
                                                      << "1100111001";
        QTest::newRow("prior pressed on the first row") << "before start"
                                                        << "0011111001";
        // While editing, Edit is off and Post and Cancel are on, yet the moves stay enabled on the
        // first row.
        QTest::newRow("editing") << "editing"
                                 << "0011110111";
        QTest::newRow("inserting") << "inserting"
                                   << "1100110111";
        // With no rows, every move and Delete is off, while Insert, Edit and Refresh stay on.
        QTest::newRow("empty result") << "empty"
                                      << "0000101001";
        QTest::newRow("one row") << "single"
                                 << "0011111001";
        // A result that cannot be written is still moved through and re-read.
        QTest::newRow("result without ID") << "read only"
                                           << "0011000001";
        QTest::newRow("read-only data set") << "read-only flag"
                                            << "0011000001";
    }
    void buttonStates()
    {
        QFETCH(QString, situation);
        QFETCH(QString, expected);
        DataSet ds(m_db.get());
        QString where;
        QString columns = QStringLiteral("*");
        if (situation == QLatin1String("empty"))
            where = QStringLiteral(" WHERE ZTW='99'");
        if (situation == QLatin1String("single"))
            where = QStringLiteral(" WHERE SJH='00000002'");
        if (situation == QLatin1String("read only"))
            columns = QStringLiteral("SJH, ZTW");
        // Every situation uses the same query. The empty and single rows narrow it with a WHERE
        // clause, and the read only row selects just SJH and ZTW.
        ds.setSql(Sql(QStringLiteral("SELECT %1 FROM TbRental%2").arg(columns, where), {}, QStringLiteral("SJH")));
        ds.setReadOnly(situation == QLatin1String("read-only flag"));
        DataSource source;
        DataNavigator nav;
        nav.setDataSource(&source);
        // In the none case the source never gets a data set; in the closed case it gets one that
        // is never opened.
        if (situation != QLatin1String("none"))
            source.setDataSet(&ds);
        if (situation != QLatin1String("closed") && situation != QLatin1String("none"))
            ds.open();
        if (situation == QLatin1String("middle"))
            ds.next();
        if (situation == QLatin1String("last") || situation == QLatin1String("past end"))
            ds.last();
        if (situation == QLatin1String("past end"))
            ds.next();
        // One Next and then two Priors run into the start, because the second Prior has no row to
        // go to.
        if (situation == QLatin1String("before start")) {
            ds.next();
            ds.prior();
            ds.prior();
        }
        if (situation == QLatin1String("editing"))
            ds.edit();
        if (situation == QLatin1String("inserting"))
            ds.append();
        QCOMPARE(mask(nav), expected);
    }

    void pressActsOnTheDataSet()
    {
        DataSet ds(m_db.get());
        ds.setSql(Sql(QStringLiteral("SELECT * FROM TbRental"), {}, QStringLiteral("SJH")));
        DataSource source;
        source.setDataSet(&ds);
        DataNavigator nav;
        nav.setDataSource(&source);
        // aboutToPress counts only presses that reach the data set; pressing a disabled button
        // emits nothing.
        QSignalSpy pressed(&nav, &DataNavigator::aboutToPress);
        QSignalSpy states(&nav, &DataNavigator::statesChanged);

        nav.press(B::Next); // closed: nothing
        QCOMPARE(pressed.count(), 0);
        ds.open();
        QVERIFY(states.count() > 0);
        nav.press(B::Prior); // disabled on the first row
        QCOMPARE(pressed.count(), 0);
        nav.press(B::Last);
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(pressed.at(0).at(0).value<DataNavigator::Button>(), B::Last);
        // recNo is zero-based, so Last on three rows gives 2.
        QCOMPARE(ds.recNo(), 2);
        nav.press(B::First);
        QCOMPARE(ds.recNo(), 0);
        nav.press(B::Next);
        QCOMPARE(ds.recNo(), 1);
        nav.press(B::Edit);
        QCOMPARE(ds.state(), DataSet::State::Edit);
        ds.setValue(QStringLiteral("FWDZ"), QStringLiteral("新地址"));
        nav.press(B::Cancel);
        QCOMPARE(ds.state(), DataSet::State::Browse);
        // Cancel drops the unposted FWDZ text, leaving the field null as it was in the row
        // inserted by init.
        QVERIFY(ds.isNull(QStringLiteral("FWDZ")));
        nav.press(B::Insert);
        QCOMPARE(ds.state(), DataSet::State::Insert);
        ds.setValue(QStringLiteral("SJH"), QStringLiteral("00000004"));
        nav.press(B::Post);
        QCOMPARE(ds.state(), DataSet::State::Browse);
        // Post writes through to the table: the three rows from init plus the inserted one.
        QCOMPARE(rowCount(), 4);

        m_db->execute(Sql("INSERT INTO TbRental (SJH) VALUES ('00000000')"));
        // The row added behind the data set's back appears only after Refresh, and the current
        // record stays on the row just posted.
        nav.press(B::Refresh);
        QCOMPARE(ds.recordCount(), 5);
        QCOMPARE(ds.asText(QStringLiteral("SJH")), QStringLiteral("00000004"));
    }

    void deleteRemovesWithoutAsking()
    {
        // The question belongs to the window that pressed the button: the
        // navigator of the data layer never opens a box.
        test::MessageRecorder messages;
        DataSet ds(m_db.get());
        ds.setSql(Sql(QStringLiteral("SELECT * FROM TbRental"), {}, QStringLiteral("SJH")));
        ds.open();
        DataSource source;
        source.setDataSet(&ds);
        DataNavigator nav;
        nav.setDataSource(&source);
        // Delete on the first row removes it at once. No message is recorded, and both the table
        // and the data set are down to two rows.
        nav.press(B::Delete);
        QCOMPARE(messages.messages.size(), 0);
        QCOMPARE(rowCount(), 2);
        QCOMPARE(ds.recordCount(), 2);
    }

    void sourceFollowsItsDataSet()
    {
        DataSource source;
        auto ds = std::make_unique<DataSet>(m_db.get());
        ds->setSql(Sql(QStringLiteral("SELECT * FROM TbRental")));
        QSignalSpy changedSet(&source, &DataSource::dataSetChanged);
        QSignalSpy states(&source, &DataSource::stateChanged);
        QSignalSpy data(&source, &DataSource::dataChanged);
        source.setDataSet(ds.get());
        // setDataSet emits dataSetChanged once, and opening the data set is passed on as exactly
        // one state change and one data change.
        QCOMPARE(changedSet.count(), 1);
        ds->open();
        QCOMPARE(states.count(), 1);
        QCOMPARE(data.count(), 1);

        // Boxes write their pending text before the data set's own checks run.
        QStringList order;
        connect(&source, &DataSource::updateData, this, [&](DataSet::PostVeto *) {
            order << QStringLiteral("updateData");
            ds->setValue(QStringLiteral("FWDZ"), QStringLiteral("框里的字"));
        });
        connect(ds.get(), &DataSet::beforePost, this, [&](DataSet::PostVeto *) {
            order << QStringLiteral("beforePost:") + ds->asText(QStringLiteral("FWDZ"));
        });
        ds->edit();
        ds->post();
        // updateData must run before beforePost, so the text set in it is what the beforePost
        // handler reads.
        QCOMPARE(order, (QStringList{"updateData", "beforePost:框里的字"}));

        // Another data set replaces the first; the old one no longer reaches listeners.
        DataSet other(m_db.get());
        other.setSql(Sql(QStringLiteral("SELECT * FROM TbSale")));
        source.setDataSet(&other);
        QCOMPARE(changedSet.count(), 2);
        states.clear();
        ds->close();
        // After the switch the old data set is disconnected, so closing it sends no state change
        // through the source.
        QCOMPARE(states.count(), 0);

        source.setDataSet(ds.get());
        // Destroying the attached data set clears the source's pointer, and the re-attach plus
        // this clearing bring dataSetChanged to four.
        ds.reset();
        QCOMPARE(source.dataSet(), nullptr);
        QCOMPARE(changedSet.count(), 4);
        DataNavigator nav;
        nav.setDataSource(&source);
        QCOMPARE(mask(nav), QStringLiteral("0000000000"));
        // With no data set and every button off, the press has nothing to act on and is expected
        // simply to return.
        nav.press(B::Insert);
    }
};

QTEST_GUILESS_MAIN(TestNavigator)
#include "TestNavigator.moc"
