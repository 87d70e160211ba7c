/*
 * Tests the 导入数据 button of the register windows on a real main window, which the fixture starts
 * before each test and stops after it. Each test opens a register window through its command and
 * writes a sheet into the fixture's directory m_dir. File dialogs and questions are answered in
 * advance through m_fileDialogs and m_messages. A zero-delay timer is queued to drive the modal
 * TImportFm once it is the active modal widget, and then the window's import button is clicked.
 * Everything checked after that click relies on the dialog having run and closed inside it.
 */
#include "listings/ImportForm.h"
#include "listings/ManageChildForm.h"
#include "support/MainWindowFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

using namespace brel;
using namespace brel::test;

/// 导入数据 of the register windows on the real main window: who may use it,
/// and the three steps of the window with the rows shown afterwards.
class TestImportForm : public QObject, public MainWindowFixture {
    Q_OBJECT

private slots:
    // Each test gets a fresh main window, so rows inserted and log lines written by one test
    // cannot be seen by the next.
    void init() { startMainWindow(); }
    void cleanup() { stopMainWindow(); }

    void importFollowsTheAddRight_data();
    void importFollowsTheAddRight();
    void threeStepsAndTheRowsShown();
    void unreadableFileIsSaidAndNothingOpens();
    void nothingToImportLeavesImportDisabled();

private:
    // Triggers the window's command and returns the child that is now current. The result is null
    // if that child is not a TManageChildFm, which callers check with QVERIFY.
    TManageChildFm *open(const char *command)
    {
        this->command(command)->trigger();
        return dynamic_cast<TManageChildFm *>(m_form->CurrentChild());
    }
    // A failed open or a short write stops the whole run with qFatal, rather than letting a test
    // go on with a missing or partial sheet.
    QString writeSheet(const QString &name, const QByteArray &bytes) const
    {
        const QString path = m_dir->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
};

// Each of the four register windows appears twice. With only the add flag "a" the button must be
// enabled, and with "mdptg" (every right except add) it must be disabled, so the add right alone
// decides it.
void TestImportForm::importFollowsTheAddRight_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("flags"); // see setUser
    QTest::addColumn<bool>("enabled");
    for (const char *window : {"atRentalManage", "atSaleManage", "atQRentalManage", "atQBuyManage"}) {
        QTest::addRow("%s, add right", window) << QString::fromLatin1(window) << QStringLiteral("a") << true;
        QTest::addRow("%s, every right but add", window)
            << QString::fromLatin1(window) << QStringLiteral("mdptg") << false;
    }
}

void TestImportForm::importFollowsTheAddRight()
{
    QFETCH(QString, window);
    QFETCH(QString, flags);
    QFETCH(bool, enabled);
    // The flags string is passed as Latin-1 bytes; the user id and the two names stay the same in
    // every row.
    setUser(5, QStringLiteral("刘洋"), QStringLiteral("洛龙分店"), flags.toLatin1().constData());
    TManageChildFm *form = open(window.toLatin1().constData());
    QVERIFY(form);
    auto *import = form->findChild<QPushButton *>(QStringLiteral("btnImport"));
    QVERIFY(import);
    QCOMPARE(import->text(), QStringLiteral("导入数据"));
    QCOMPARE(import->isEnabled(), enabled);
    if (!enabled)
        return;
    // Not while a row is being typed in: the import reads the register afresh.
    command("btnAdd")->trigger();
    QVERIFY(!import->isEnabled());
    // Cancelling the new row must give the button back, so the disabling follows the editing state
    // and does not stick.
    command("btnCancel")->trigger();
    QVERIFY(import->isEnabled());
}

void TestImportForm::threeStepsAndTheRowsShown()
{
    // This existing row has the same SJH as the first sheet row, which makes that sheet row a
    // duplicate.
    insertRow(*m_dm, QStringLiteral("TbQRental"),
              {{QStringLiteral("SJH"), QStringLiteral("70000001")},
               {QStringLiteral("LXR"), QStringLiteral("周")},
               {QStringLiteral("ZJ"), 900.0}});
    // There are three data rows: one duplicate of the row above, one new row, and one with 面议 as
    // 月租金. With these the expected counts are one importable, one duplicate and one rejected.
    const QString sheet = writeSheet(QStringLiteral("求租客户.csv"), QStringLiteral("编号,客户姓名,月租金,手机\n"
                                                                                    "70000001,周,900,13500000000\n"
                                                                                    "70000002,吴,1200,13500000001\n"
                                                                                    "70000003,郑,面议,13500000002\n")
                                                                         .toUtf8());
    TManageChildFm *form = open("atQRentalManage");
    QVERIFY(form);
    // The count is taken before the import, so the final check can demand exactly two more rows.
    const int shownBefore = form->navigatorDataSet()->recordCount();
    m_fileDialogs->setNextFileName(sheet);
    // The Yes answer goes to the confirmation question whose text is checked at the end.
    m_messages->setNextAnswer(Messages::Answer::Yes);
    const QString report = m_dir->filePath(QStringLiteral("结果.csv"));

    QStringList seen;
    // The lambda adds one entry to seen per stage, so each comparison below points at the stage
    // that went wrong. If no TImportFm is modal it records "no window", which makes every later
    // comparison fail.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<TImportFm *>(QApplication::activeModalWidget());
        if (!dialog) {
            seen << QStringLiteral("no window");
            return;
        }
        // Column 2 of each mapping row holds a combo box whose current data is the field chosen
        // for that sheet column. They are read in row order, giving 编号→SJH, 客户姓名→LXR, 月租金→ZJ and
        // 手机→LXRDH1.
        auto *mapping = dialog->findChild<QTableWidget *>(QStringLiteral("twMapping"));
        QStringList fields;
        for (int i = 0; i < mapping->rowCount(); ++i)
            fields << qobject_cast<QComboBox *>(mapping->cellWidget(i, 2))->currentData().toString();
        seen << fields.join(QLatin1Char(','));
        dialog->findChild<QPushButton *>(QStringLiteral("btnNext"))->click();
        seen << dialog->findChild<QLabel *>(QStringLiteral("lbCounts"))->text();
        // The duplicate is imported after all, under a new receipt number.
        dialog->findChild<QPushButton *>(QStringLiteral("btnImportAll"))->click();
        seen << dialog->findChild<QLabel *>(QStringLiteral("lbCounts"))->text();
        dialog->findChild<QPushButton *>(QStringLiteral("btnNext"))->click();
        seen << dialog->findChild<QLabel *>(QStringLiteral("lbSummary"))->text();
        // The report path is queued only here so that the earlier file dialog still returns the
        // sheet.
        m_fileDialogs->setNextFileName(report);
        dialog->findChild<QPushButton *>(QStringLiteral("btnSaveReport"))->click();
        dialog->findChild<QPushButton *>(QStringLiteral("btnClose"))->click();
    });
    form->findChild<QPushButton *>(QStringLiteral("btnImport"))->click();

    QCOMPARE(seen.value(0), QStringLiteral("SJH,LXR,ZJ,LXRDH1"));
    // The two counts lines differ only in 选择导入 going from 0 to 1 after btnImportAll.
    QCOMPARE(seen.value(1), QStringLiteral("共 3 行：可导入 1 行，重复 1 行（其中选择导入 0 行），被拒绝 1 行。"));
    QCOMPARE(seen.value(2), QStringLiteral("共 3 行：可导入 1 行，重复 1 行（其中选择导入 1 行），被拒绝 1 行。"));
    // Two rows are imported: the one importable row plus the one duplicate chosen for import. The
    // 面议 row stays rejected.
    QCOMPARE(seen.value(3), QStringLiteral("导入完成：导入 2 条，跳过 0 条，拒绝 1 条。"));
    QVERIFY(m_messages->texts().join(QString()).contains(QStringLiteral("将向求租登记导入 2 条记录")));
    QVERIFY(QFile::exists(report));
    // The window shows the new rows at once.
    QCOMPARE(form->navigatorDataSet()->recordCount(), shownBefore + 2);
    QVERIFY(logLines(*m_dm).join(QLatin1Char('\n')).contains(QStringLiteral("导入数据|求租登记：导入 2 条")));
}

void TestImportForm::unreadableFileIsSaidAndNothingOpens()
{
    // The file is eight fixed bytes followed by 504 zero bytes, 512 in all, under an .xlsx name.
    // The window must refuse it before any import dialog opens.
    const QString sheet = writeSheet(QStringLiteral("旧格式.xlsx"),
                                     QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'));
    TManageChildFm *form = open("atRentalManage");
    m_fileDialogs->setNextFileName(sheet);
    bool windowOpened = false;
    // If the dialog opens anyway, the lambda records that and rejects it, so the click returns and
    // the test fails instead of waiting.
    QTimer::singleShot(0, this, [&] {
        if (auto *dialog = qobject_cast<TImportFm *>(QApplication::activeModalWidget())) {
            windowOpened = true;
            dialog->reject();
        }
    });
    form->findChild<QPushButton *>(QStringLiteral("btnImport"))->click();
    QVERIFY(!windowOpened);
    // QVERIFY2 prints the actual message on failure; the message must name the file.
    QVERIFY2(m_messages->lastText().contains(QStringLiteral("旧格式.xlsx")), qPrintable(m_messages->lastText()));
}

void TestImportForm::nothingToImportLeavesImportDisabled()
{
    // The sheet has a single data row whose 租金 is 面议, so nothing is importable and one row is
    // rejected.
    const QString sheet = writeSheet(QStringLiteral("面议.csv"), QStringLiteral("联系人,租金\n周,面议\n").toUtf8());
    TManageChildFm *form = open("atRentalManage");
    m_fileDialogs->setNextFileName(sheet);
    bool importEnabled = true;
    QString counts;
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<TImportFm *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto *next = dialog->findChild<QPushButton *>(QStringLiteral("btnNext"));
        next->click();
        counts = dialog->findChild<QLabel *>(QStringLiteral("lbCounts"))->text();
        // Next is read after the first click. With nothing importable it must be disabled on the
        // counts step, so the import step cannot be reached.
        importEnabled = next->isEnabled();
        dialog->reject();
    });
    form->findChild<QPushButton *>(QStringLiteral("btnImport"))->click();
    QCOMPARE(counts, QStringLiteral("共 1 行：可导入 0 行，重复 0 行（其中选择导入 0 行），被拒绝 1 行。"));
    QVERIFY(!importEnabled);
    // No 导入数据 log line may appear, because nothing was imported.
    QVERIFY(logLines(*m_dm).filter(QStringLiteral("导入数据")).isEmpty());
}

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestImportForm)
#include "TestImportForm.moc"
