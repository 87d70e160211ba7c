/*
 * Opens the register windows through the menu commands of the main window, which the fixture
 * starts afresh in init and stops in cleanup. There are three checks. The commission box of a
 * closed deal follows the clerk's rights on that row. A paste that breaks a box's rule is refused
 * with a message built from the box caption. The shared multi-choice drop-down lays its entries
 * out in two readable columns. open keeps the window that the command made current, box finds a
 * named child in it, and stored reads a field back from the database.
 */
#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "listings/PopupDlg.h"
#include "listings/RentalManageForm.h"
#include "listings/RequestManageForm.h"
#include "listings/SaleManageForm.h"
#include "support/MainWindowFixture.h"

#include <QClipboard>
#include <QListWidget>
#include <QSet>

using namespace brel;
using namespace brel::test;

// The boxes of the four register windows as a clerk meets them: which rows
// they may change, what pasting does, and the multi-choice drop-down.
class TestRegisterBoxes : public QObject, private MainWindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commissionFollowsRowRights_data();
    void commissionFollowsRowRights();
    void pastedTextIsCheckedByTheBoxCaption_data();
    void pastedTextIsCheckedByTheBoxCaption();
    void choicePopupShowsTwoReadableColumns_data();
    void choicePopupShowsTwoReadableColumns();

private:
    TManageChildFm *open(const QString &command);
    template <typename T = QLineEdit> T *box(const QString &name) const
    {
        // findChild searches every descendant by object name. qFatal ends the whole run instead of
        // failing one test, so callers use the result without a null check.
        T *w = m_window->findChild<T *>(name);
        if (!w)
            qFatal("no box %s", qPrintable(name));
        return w;
    }
    QString stored(const QString &table, const char *field)
    {
        // There is no row filter, so it is used only where the test has inserted the table's
        // single row.
        return m_dm->GetValue(Sql(QStringLiteral("SELECT %1 AS V FROM %2").arg(QLatin1String(field), table)),
                              QStringLiteral("V"));
    }

    // QPointer turns null once the window is deleted, so a closed window is never used.
    QPointer<TManageChildFm> m_window;
};

void TestRegisterBoxes::init()
{
    // The program's own wiring registers the four register windows.
    startMainWindow();
}

void TestRegisterBoxes::cleanup()
{
    stopMainWindow();
}

TManageChildFm *TestRegisterBoxes::open(const QString &command)
{
    this->command(command.toLatin1().constData())->trigger();
    // dynamic_cast gives null when the current child is not a register window, and callers check
    // that with QVERIFY.
    m_window = dynamic_cast<TManageChildFm *>(m_form->CurrentChild());
    return m_window;
}

void TestRegisterBoxes::commissionFollowsRowRights_data()
{
    QTest::addColumn<QString>("window"); // the command opening it
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("priceField"); // asking price, checked before saving
    QTest::addColumn<QString>("agreedField");
    QTest::addColumn<QString>("flags"); // the clerk's rights, see setUser
    QTest::addColumn<QString>("rowBranch");
    QTest::addColumn<QString>("rowClerk");
    QTest::addColumn<bool>("canChange");
    // The clerk logged in below is 刘洋 of 洛龙分店. So own is the clerk's branch, head is another
    // branch, and colleague is another clerk of the same branch.
    const QString head = QStringLiteral("中州路总店"), own = QStringLiteral("洛龙分店");
    const QString clerk = QStringLiteral("刘洋"), colleague = QStringLiteral("王强");
    struct Window {
        const char *name, *command, *table, *price, *agreed;
    };
    for (const Window &w : {Window{"rental", "atRentalManage", "TbRental", "ZJ", "CZJG"},
                            Window{"sale", "atSaleManage", "TbSale", "SJ", "GMJG"}}) {
        const auto row = [&](const char *tag, const char *flags, const QString &branch, const QString &enteredBy,
                             bool canChange) {
            QTest::addRow("%s, %s", w.name, tag)
                << QString::fromLatin1(w.command) << QString::fromLatin1(w.table) << QString::fromLatin1(w.price)
                << QString::fromLatin1(w.agreed) << QString::fromLatin1(flags) << branch << enteredBy << canChange;
        };
        row("no modify right, another branch's row", "ap", head, QStringLiteral("张丽"), false);
        row("no modify right, own row", "ap", own, clerk, false);
        // The manage right does not reach another branch's row, even one entered under the clerk's
        // own name.
        row("modify and manage rights, another branch's row", "amg", head, clerk, false);
        row("modify right, own row", "am", own, clerk, true);
        row("modify right, a colleague's row", "am", own, colleague, false);
        // The manage right extends changes to a colleague's row in the same branch. The modify
        // right alone covers only the clerk's own rows, as the two rows above show.
        row("manage right, a colleague's row", "amg", own, colleague, true);
    }
}

void TestRegisterBoxes::commissionFollowsRowRights()
{
    QFETCH(QString, window);
    QFETCH(QString, table);
    QFETCH(QString, priceField);
    QFETCH(QString, agreedField);
    QFETCH(QString, flags);
    QFETCH(QString, rowBranch);
    QFETCH(QString, rowClerk);
    QFETCH(bool, canChange);
    // A closed deal, so the tenant or buyer section with the commission is enabled.
    insertRow(*m_dm, table,
              {{QStringLiteral("SJH"), QStringLiteral("00000065")},
               {QStringLiteral("FWDZ"), QStringLiteral("中州路65号")},
               {priceField, 1500.0},
               {QStringLiteral("LXR"), QStringLiteral("王先生")},
               {QStringLiteral("ZTW"), QStringLiteral("01")},
               {agreedField, 1500.0},
               {QStringLiteral("YJJE"), 45.0},
               {QStringLiteral("HTH"), QStringLiteral("HT-65")},
               {QStringLiteral("SSFD"), rowBranch},
               {QStringLiteral("LRR"), rowClerk}});
    // Id 5, with the name and branch that own and clerk stand for in the data rows.
    setUser(5, QStringLiteral("刘洋"), QStringLiteral("洛龙分店"), flags.toLatin1().constData());
    QVERIFY(open(window));
    auto *commission = box<DbCalcEdit>(QStringLiteral("edYJJE"));
    auto *contract = box<DbEdit>(QStringLiteral("edHTH"));
    // The commission box stays enabled whatever the rights; only its read-only state follows them.
    QVERIFY(commission->isEnabled());
    QCOMPARE(command("btnEdit")->isEnabled(), canChange);
    // The same rule, and the same look, as the other boxes of the row.
    QCOMPARE(commission->isReadOnly(), !canChange);
    QCOMPARE(contract->isReadOnly(), !canChange);
    // Read-only or not, the commission box must be painted like the contract box, so a locked row
    // looks the same throughout.
    QCOMPARE(commission->palette().color(QPalette::Base), contract->palette().color(QPalette::Base));
    // Nor does the calculator change a locked row.
    commission->openPopup();
    // The calculator drop-down opens only where the row may be changed.
    QCOMPARE(commission->isPopupOpen(), canChange);
    commission->closePopup();

    commission->setFocus();
    // The test types 1 and saves. Where changes are allowed the commission becomes 1; otherwise
    // the keys do nothing and the inserted 45 stays. The raw values expected are these amounts
    // times 10000, which gives 10000 and 450000.
    clearBox(commission);
    typeText(commission, QStringLiteral("1"));
    command("btnSave")->trigger();
    QCOMPARE(m_window->navigatorDataSet()->state(), DataSet::State::Browse);
    QCOMPARE(Money::parse(stored(table, "YJJE")).value_or(Money()),
             canChange ? Money::fromRaw(10000) : Money::fromRaw(450000));
    // The refusal on a locked row is silent: no message in either case.
    QVERIFY(m_messages->messages.isEmpty());
}

void TestRegisterBoxes::pastedTextIsCheckedByTheBoxCaption_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("message");
    // The box takes at most 10 characters. With everything selected the paste would put in all 16,
    // so it is refused, and the message gives both counts.
    QTest::newRow("rental receipt number") << "atRentalManage"
                                           << "edSJH"
                                           << "ABCDEFGHIJ123456"
                                           << "“收件号”最多可输入10个字符，粘贴后将有16个字符，因此未粘贴。";
    // Number boxes refuse text that is not a number and show the caption-based message: 12ab here,
    // then 八十, 1,500 with a separator, and 2年.
    QTest::newRow("rent") << "atRentalManage"
                          << "edZJ"
                          << "12ab" << incorrectMessage(QStringLiteral("租金"));
    QTest::newRow("asking price") << "atSaleManage"
                                  << "edSJ"
                                  << "八十" << incorrectMessage(QStringLiteral("售价"));
    // 51 characters against the contact's limit of 50.
    QTest::newRow("sale contact") << "atSaleManage"
                                  << "edLXR" << QString(51, QChar(0x738B))
                                  << "“联系人”最多可输入50个字符，粘贴后将有51个字符，因此未粘贴。";
    QTest::newRow("requested rent") << "atQRentalManage"
                                    << "edZJ"
                                    << "1,500" << incorrectMessage(QStringLiteral("租金"));
    QTest::newRow("years of use") << "atQBuyManage"
                                  << "edSYNX"
                                  << "2年" << incorrectMessage(QStringLiteral("使用年限"));
}

void TestRegisterBoxes::pastedTextIsCheckedByTheBoxCaption()
{
    QFETCH(QString, window);
    QFETCH(QString, boxName);
    QFETCH(QString, pasted);
    QFETCH(QString, message);
    QVERIFY(open(window));
    command("btnAdd")->trigger();
    QLineEdit *target = box(boxName);
    target->setFocus();
    const QString before = target->text();
    // Selecting everything first makes the paste a full replacement, so the count in the message
    // is the length of the pasted text alone.
    target->selectAll();
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_messages->messages.size(), 1);
    QCOMPARE(m_messages->lastText(), message);
    // A refused paste leaves the earlier text exactly as it was.
    QCOMPARE(target->text(), before);
}

void TestRegisterBoxes::choicePopupShowsTwoReadableColumns_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("otherBox");
    // Each window has a surroundings box and a facilities box. Each one is tested, with the other
    // box opened in between.
    for (const char *window : {"atRentalManage", "atSaleManage", "atQRentalManage", "atQBuyManage"}) {
        QTest::addRow("%s, surroundings", window) << window << "edZWHJ"
                                                  << "edFWSS";
        QTest::addRow("%s, facilities", window) << window << "edFWSS"
                                                << "edZWHJ";
    }
}

void TestRegisterBoxes::choicePopupShowsTwoReadableColumns()
{
    QFETCH(QString, window);
    QFETCH(QString, boxName);
    QFETCH(QString, otherBox);
    // Few entries, one longer than half the usual panel; and more entries
    // than the panel shows at once, so it scrolls.
    const QStringList surroundings = {QStringLiteral("幼儿园"), QStringLiteral("菜市场"), QStringLiteral("地铁站"),
                                      QStringLiteral("学校"), QStringLiteral("小区内有大型超市和农贸市场")};
    QStringList facilities;
    for (const char *text : {"暖气", "空调", "热水器", "宽带", "有线电视", "燃气", "电话", "冰箱", "洗衣机", "电梯",
                             "车库", "储藏室", "二十四小时热水供应", "家具"})
        facilities << QString::fromUtf8(text);
    // Both tables are emptied first, so the entries shown are exactly these lists in insertion
    // order.
    m_dm->ExecSql(Sql("DELETE FROM TbAmbience"));
    m_dm->ExecSql(Sql("DELETE FROM TbEquip"));
    for (const QString &text : surroundings)
        m_dm->ExecSql(Sql("INSERT INTO TbAmbience (ZWHJ) VALUES (?)", {text}));
    for (const QString &text : facilities)
        m_dm->ExecSql(Sql("INSERT INTO TbEquip (FWSS) VALUES (?)", {text}));
    const QStringList expected = boxName == QLatin1String("edZWHJ") ? surroundings : facilities;

    QVERIFY(open(window));
    command("btnAdd")->trigger();
    auto *target = box<DbPopupEdit>(boxName);
    auto *other = box<DbPopupEdit>(otherBox);
    // Opens the target box and waits until its window is exposed and pending events have run, so
    // the layout is final before any item is measured.
    const auto checkOpen = [&](const char *when) {
        target->openPopup();
        QVERIFY2(target->isPopupOpen(), when);
        QListWidget *list = GetPopupDlg()->checkList();
        QVERIFY(QTest::qWaitForWindowExposed(list->window()));
        QCoreApplication::processEvents();
        QCOMPARE(GetPopupDlg()->entries(), expected);
        // The width of the tick box. An item is wide enough only if its text and tick fit
        // together.
        const int indicator = list->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list);
        const int viewWidth = list->viewport()->width();
        QSet<int> columns;
        for (int i = 0; i < list->count(); ++i) {
            const QListWidgetItem *item = list->item(i);
            const QRect rect = list->visualItemRect(item);
            const QString what = QStringLiteral("%1: %2 in %3 of %4")
                                     .arg(QLatin1String(when), item->text())
                                     .arg(rect.width())
                                     .arg(viewWidth);
            columns << rect.x();
            // Every item lies inside the viewport horizontally, so no column is cut off at the
            // right edge.
            QVERIFY2(rect.left() >= 0 && rect.right() < viewWidth, qPrintable(what));
            QVERIFY2(list->fontMetrics().horizontalAdvance(item->text()) + indicator <= rect.width(), qPrintable(what));
            // The item's own size hint must fit as well, so its text is not elided.
            QVERIFY2(list->sizeHintForIndex(list->model()->index(i, 0)).width() <= rect.width(), qPrintable(what));
        }
        // Items start at exactly two x positions, which means two columns: for the 5 surroundings,
        // one of them long, and for the 14 facilities that scroll.
        QCOMPARE(columns.size(), 2);
        // The drop-down shows the whole panel.
        QVERIFY(list->window()->geometry().contains(
            QRect(GetPopupDlg()->mapToGlobal(QPoint(0, 0)), GetPopupDlg()->size())));
        target->closePopup();
        QVERIFY(!target->isPopupOpen());
    };
    checkOpen("first opening");
    // The other box fills the shared drop-down with other entries. The second checkOpen shows that
    // the target's layout is rebuilt after that.
    other->openPopup();
    QVERIFY(other->isPopupOpen());
    other->closePopup();
    checkOpen("after the other box");
    QVERIFY(m_messages->messages.isEmpty());
}

QTEST_MAIN(TestRegisterBoxes)
#include "TestRegisterBoxes.moc"
