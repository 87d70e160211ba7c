/*
 * Checks the shared multi-choice drop-down used by DbPopupEdit boxes, against a database built
 * afresh for each test. init makes a database file in a temporary folder, fills the surroundings
 * table and one rental row, and binds a box to that row's ZWHJ field through a data set and a data
 * source. Each test opens the box, then reads or ticks entries of the single TPopupDlg that
 * GetPopupDlg returns. It then compares the box text, the data set state or the stored column.
 * cleanup frees that instance, so the next test gets a new one from GetPopupDlg.
 */
#include "components/widgets/DataBoxes.h"
#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "listings/PopupDlg.h"
#include "support/MessageRecorder.h"
#include "support/TestFiles.h"

#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace brel;

namespace {
// The surroundings list of the fixture, in table order. "超市" occurs inside
// "大型超市"; an empty entry sits between them and is not offered.
const QStringList Surroundings = {QStringLiteral("学校"), QStringLiteral("医院"), QStringLiteral("公园"),
                                  QStringLiteral("超市"), QStringLiteral("大型超市")};
} // namespace

class TestPopupDlg : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void ticksFollowTextAndRewriteIt_data();
    void ticksFollowTextAndRewriteIt();
    void valueNeverEndsWithComma();
    void closingStoresTheTextInTheField();
    void readOnlyBoxNeverChangesItsField();
    void emptyTableKeepsTheText();
    void overlongChoiceIsRefused();
    void oneInstanceFreedAndMadeAgain();
    void onlyBaseDataTablesAttach();

private:
    // Finds the row of the open drop-down whose text matches exactly, or returns null, so a lookup
    // of 超市 never returns 大型超市.
    QListWidgetItem *entry(const QString &text) const;
    QString stored(const QString &column) const
    {
        // Reads a column of the rental row with ID 1 from the database rather than from the data
        // set, so it tells what was really posted apart from what sits only in the edit buffer.
        return m_dm->GetValue(Sql(QStringLiteral("SELECT %1 FROM TbRental WHERE ID=1").arg(column)), column);
    }

    // These are destroyed in reverse order of declaration. So even without cleanup, the box goes
    // before the source, data set and database it refers to, and the folder holding the database
    // file goes last.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<DataSet> m_ds;
    std::unique_ptr<DataSource> m_source;
    std::unique_ptr<DbPopupEdit> m_box;
};

void TestPopupDlg::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    AppDir = m_dir->path();
    const QString path = m_dir->filePath(QStringLiteral("work.mdb"));
    test::makeBlankFile(path);
    m_dm = std::make_unique<TDM>();
    m_dm->DbBase->open(path, TDM::Password);
    QStringList rows = Surroundings;
    // An empty entry goes in at index 4, between 超市 and 大型超市. The later check that entries()
    // equals Surroundings therefore proves that the empty row is left out.
    rows.insert(4, QString());
    for (const QString &text : rows)
        m_dm->ExecSql(Sql("INSERT INTO TbAmbience (ZWHJ) VALUES (?)", {text}));
    // The blank file gives this row ID 1, which stored() reads. ZWHJ starts empty, and FWSS holds
    // hand-typed text for emptyTableKeepsTheText.
    m_dm->ExecSql(Sql("INSERT INTO TbRental (SJH, ZWHJ, FWSS) VALUES (?,?,?)",
                      {QStringLiteral("00000001"), QString(), QStringLiteral("自己写的设施")}));
    m_ds = std::make_unique<DataSet>(m_dm->DbBase);
    m_ds->setSql(Sql("SELECT * FROM TbRental", {}, "ID"));
    m_source = std::make_unique<DataSource>();
    m_source->setDataSet(m_ds.get());
    m_ds->open();
    m_box = std::make_unique<DbPopupEdit>();
    m_box->setDataSource(m_source.get());
    m_box->setDataField(QStringLiteral("ZWHJ"));
    // If the surroundings table is refused, init fails and the test does not run.
    QVERIFY(attachMultiChoice(m_box.get(), ChoiceKind::Surroundings));
    m_box->show();
}

void TestPopupDlg::cleanup()
{
    // The box is destroyed first, then the shared drop-down is freed, then the chain from source
    // to database. The folder goes last because it holds the database file.
    m_box.reset();
    FreePopupDlg();
    m_source.reset();
    m_ds.reset();
    m_dm.reset();
    clearGlobals();
    m_dir.reset();
}

QListWidgetItem *TestPopupDlg::entry(const QString &text) const
{
    const auto found = GetPopupDlg()->checkList()->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

void TestPopupDlg::ticksFollowTextAndRewriteIt_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("ticked");  // after opening
    QTest::addColumn<QStringList>("toggles"); // entries clicked, in order
    QTest::addColumn<QString>("text");        // the box afterwards

    QTest::newRow("A,C opens with A and C")
        << "学校,公园" << QStringList{"学校", "公园"} << QStringList{} << "学校,公园";
    QTest::newRow("hand order stays until a tick")
        << "公园,学校" << QStringList{"学校", "公园"} << QStringList{} << "公园,学校";
    QTest::newRow("a tick rewrites in list order")
        << "公园,学校" << QStringList{"学校", "公园"} << QStringList{"医院"} << "学校,医院,公园";
    QTest::newRow("untick one") << "学校,公园" << QStringList{"学校", "公园"} << QStringList{"学校"} << "公园";
    QTest::newRow("untick the last ticked") << "学校" << QStringList{"学校"} << QStringList{"学校"} << "";
    // 超市 is ticked by 大型超市 alone, because the shorter name occurs inside the longer. Ticking 学校
    // then rewrites the text from all ticks in list order, so 超市 is written out as well.
    QTest::newRow("longer entry ticks the shorter one")
        << "大型超市" << QStringList{"超市", "大型超市"} << QStringList{"学校"} << "学校,超市,大型超市";
    // The shorter entry can still be unticked on its own, which leaves only 大型超市.
    QTest::newRow("shorter entry can be unticked")
        << "大型超市" << QStringList{"超市", "大型超市"} << QStringList{"超市"} << "大型超市";
    // Text that matches no entry ticks nothing, and the first tick replaces that text completely.
    QTest::newRow("hand-typed text is replaced") << "靠近地铁" << QStringList{} << QStringList{"医院"} << "医院";
    QTest::newRow("hand-typed text stays without a tick") << "靠近地铁" << QStringList{} << QStringList{} << "靠近地铁";
    QTest::newRow("last entry alone") << "" << QStringList{} << QStringList{"大型超市"} << "大型超市";
    // Unticking 大型超市 first does not take 超市 with it; 超市 needs its own click.
    QTest::newRow("untick the last of two")
        << "学校,大型超市" << QStringList{"学校", "超市", "大型超市"} << QStringList{"大型超市", "超市"} << "学校";
}

void TestPopupDlg::ticksFollowTextAndRewriteIt()
{
    QFETCH(QString, start);
    QFETCH(QStringList, ticked);
    QFETCH(QStringList, toggles);
    QFETCH(QString, text);

    // The text is set before opening because the ticks are read from the box text when the
    // drop-down opens.
    m_box->setText(start);
    m_box->openPopup();
    QVERIFY(m_box->isPopupOpen());
    TPopupDlg *dlg = GetPopupDlg();
    QCOMPARE(dlg->target(), m_box.get());
    QCOMPARE(dlg->entries(), Surroundings);
    QCOMPARE(dlg->tickedEntries(), ticked);
    for (const QString &name : toggles) {
        QListWidgetItem *item = entry(name);
        QVERIFY(item);
        // Each click flips the current state, so a name listed twice in toggles would tick and
        // then untick.
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    // The text is compared while the drop-down is still open, because every tick rewrites it at
    // once.
    QCOMPARE(m_box->text(), text);
}

void TestPopupDlg::valueNeverEndsWithComma()
{
    m_box->openPopup();
    TPopupDlg *dlg = GetPopupDlg();
    const int n = int(Surroundings.size());
    // Walks all 2^5 = 32 combinations, and bit i ticks entry i. For example, mask 5 (binary 101)
    // ticks 学校 and 公园 and expects "学校,公园". Every item is set on each pass, so nothing carries over
    // from the previous mask.
    for (int mask = 0; mask < (1 << n); ++mask) {
        QStringList expected;
        for (int i = 0; i < n; ++i) {
            const bool on = mask & (1 << i);
            dlg->checkList()->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            if (on)
                expected << Surroundings.at(i);
        }
        QCOMPARE(m_box->text(), expected.join(QLatin1Char(',')));
        QVERIFY2(!m_box->text().endsWith(QLatin1Char(',')), qPrintable(m_box->text()));
    }
    // joinChoices drops empty choices, so the result is "学校" and not "学校,".
    QCOMPARE(TPopupDlg::joinChoices({QStringLiteral("学校"), QString()}), QStringLiteral("学校"));
}

void TestPopupDlg::closingStoresTheTextInTheField()
{
    m_box->openPopup();
    entry(QStringLiteral("医院"))->setCheckState(Qt::Checked);
    entry(QStringLiteral("公园"))->setCheckState(Qt::Checked);
    // Nothing is written before the drop-down closes.
    QCOMPARE(m_ds->state(), DataSet::State::Browse);
    m_box->closePopup();
    // Closing writes the field, which puts the data set into editing. post then writes the value
    // to the table.
    QCOMPARE(m_ds->value(QStringLiteral("ZWHJ")).toString(), QStringLiteral("医院,公园"));
    m_ds->post();
    QCOMPARE(stored(QStringLiteral("ZWHJ")), QStringLiteral("医院,公园"));
}

void TestPopupDlg::readOnlyBoxNeverChangesItsField()
{
    m_ds->edit();
    m_ds->setValue(QStringLiteral("ZWHJ"), QStringLiteral("学校"));
    m_ds->post();
    m_box->setDataReadOnly(true);
    m_box->openPopup();
    // A read-only box does not drop down at all.
    QVERIFY(!m_box->isPopupOpen());

    // Even when the list is filled for it, a tick of a read-only box is taken back.
    TPopupDlg *dlg = GetPopupDlg();
    // ShowChoicePopup fills the list for the box directly, without the box opening it.
    dlg->ShowChoicePopup(m_box.get(), ChoiceKind::Surroundings);
    QCOMPARE(dlg->tickedEntries(), QStringList{"学校"});
    entry(QStringLiteral("医院"))->setCheckState(Qt::Checked);
    entry(QStringLiteral("学校"))->setCheckState(Qt::Unchecked);
    // The tick and the untick are both taken back at once. The list still shows the stored 学校, and
    // no edit starts.
    QCOMPARE(dlg->tickedEntries(), QStringList{"学校"});
    QCOMPARE(m_box->text(), QStringLiteral("学校"));
    QCOMPARE(m_ds->state(), DataSet::State::Browse);

    // A box made read-only while its drop-down is open: the same.
    m_box->setDataReadOnly(false);
    m_box->openPopup();
    QVERIFY(m_box->isPopupOpen());
    // The box is made read-only while its drop-down is open. The tick is reverted, and closing
    // writes nothing.
    m_box->setDataReadOnly(true);
    entry(QStringLiteral("公园"))->setCheckState(Qt::Checked);
    m_box->closePopup();
    QCOMPARE(m_box->text(), QStringLiteral("学校"));
    QCOMPARE(m_ds->state(), DataSet::State::Browse);
    QCOMPARE(stored(QStringLiteral("ZWHJ")), QStringLiteral("学校"));

    // A data set that may not be changed at all.
    m_box->setDataReadOnly(false);
    // The box is writable again, but the data set is read-only, and the tick is still refused.
    m_ds->setReadOnly(true);
    dlg->ShowChoicePopup(m_box.get(), ChoiceKind::Surroundings);
    entry(QStringLiteral("医院"))->setCheckState(Qt::Checked);
    QCOMPARE(m_box->text(), QStringLiteral("学校"));
}

void TestPopupDlg::emptyTableKeepsTheText()
{
    // A second box, bound to FWSS of the same row, with the facilities table, which init leaves
    // empty.
    DbPopupEdit box;
    box.setDataSource(m_source.get());
    box.setDataField(QStringLiteral("FWSS"));
    QVERIFY(attachMultiChoice(&box, ChoiceKind::Facilities));
    box.show();
    box.openPopup();
    QVERIFY(box.isPopupOpen());
    // The drop-down opens even with no entries. Closing must keep the hand-typed text and must not
    // start an edit.
    QCOMPARE(GetPopupDlg()->checkList()->count(), 0);
    QCOMPARE(GetPopupDlg()->target(), &box);
    box.closePopup();
    QCOMPARE(box.text(), QStringLiteral("自己写的设施"));
    QCOMPARE(m_ds->state(), DataSet::State::Browse);
}

void TestPopupDlg::overlongChoiceIsRefused()
{
    // FWSS holds 200 characters; five entries of 45 do not fit together.
    QStringList long45;
    // Each entry is 44 copies of one character plus the digit i, so 45 characters. Four joined
    // take 4*45 + 3 commas = 183 characters and fit in 200; five take 5*45 + 4 = 229 and do not.
    for (int i = 0; i < 5; ++i) {
        long45 << QString(44, QChar(0x6C34 + i)) + QString::number(i);
        m_dm->ExecSql(Sql("INSERT INTO TbEquip (FWSS) VALUES (?)", {long45.last()}));
    }
    DbPopupEdit box;
    box.setDataSource(m_source.get());
    box.setDataField(QStringLiteral("FWSS"));
    QVERIFY(attachMultiChoice(&box, QStringLiteral("TbEquip")));
    box.show();
    box.openPopup();
    // The recorder is created after opening, so only messages caused by ticking are counted.
    test::MessageRecorder messages;
    QListWidget *list = GetPopupDlg()->checkList();
    for (int i = 0; i < 4; ++i)
        list->item(i)->setCheckState(Qt::Checked);
    QVERIFY(messages.messages.isEmpty());
    const QString fourTicked = long45.mid(0, 4).join(QLatin1Char(','));
    QCOMPARE(box.text(), fourTicked);
    // The fifth tick is refused with one message naming the limit. The tick is taken back, and the
    // text keeps the four entries.
    list->item(4)->setCheckState(Qt::Checked);
    QCOMPARE(messages.messages.size(), 1);
    QVERIFY(messages.lastText().contains(QStringLiteral("200")));
    QCOMPARE(list->item(4)->checkState(), Qt::Unchecked);
    QCOMPARE(box.text(), fourTicked);
    box.closePopup();
    m_ds->post();
    QCOMPARE(stored(QStringLiteral("FWSS")), fourTicked);
}

void TestPopupDlg::oneInstanceFreedAndMadeAgain()
{
    TPopupDlg *first = GetPopupDlg();
    // Every call returns the same instance, and attaching registered that instance as the box's
    // popup widget.
    QCOMPARE(GetPopupDlg(), first);
    QCOMPARE(m_box->popupWidget(), first);
    m_box->openPopup();
    m_box->closePopup();
    FreePopupDlg();
    // Freeing the instance clears this box's popup widget, so the box holds no pointer to the
    // freed dialog.
    QCOMPARE(m_box->popupWidget(), nullptr);
    // The box attached before still drops down, with the new instance.
    m_box->setText(QStringLiteral("医院"));
    // Opening again gets a new instance from GetPopupDlg and ticks it from the box text.
    m_box->openPopup();
    QVERIFY(m_box->isPopupOpen());
    QCOMPARE(m_box->popupWidget(), GetPopupDlg());
    QCOMPARE(GetPopupDlg()->tickedEntries(), QStringList{"医院"});
    m_box->closePopup();
}

void TestPopupDlg::onlyBaseDataTablesAttach()
{
    DbPopupEdit box;
    // The rental register itself, a name followed by more SQL text, and TbFee are all refused. A
    // refused attach leaves the box without a popup widget.
    QVERIFY(!attachMultiChoice(&box, QStringLiteral("TbRental")));
    QVERIFY(!attachMultiChoice(&box, QStringLiteral("TbAmbience; DROP TABLE TbRental")));
    QVERIFY(!attachMultiChoice(&box, QStringLiteral("TbFee")));
    QCOMPARE(box.popupWidget(), nullptr);
    // TbArea is accepted, and choiceTable maps the two kinds to their own tables.
    QVERIFY(attachMultiChoice(&box, QStringLiteral("TbArea")));
    QCOMPARE(choiceTable(ChoiceKind::Surroundings), QStringLiteral("TbAmbience"));
    QCOMPARE(choiceTable(ChoiceKind::Facilities), QStringLiteral("TbEquip"));
}

QTEST_MAIN(TestPopupDlg)
#include "TestPopupDlg.moc"
