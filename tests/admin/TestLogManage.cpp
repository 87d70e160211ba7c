/*
 * Drives the operation-log query window against a throwaway database. initTestCase seeds a blank
 * file once with three extra users and eight log rows placed around today's midnight boundaries.
 * init then copies that file afresh as the working file for each test, so no test sees another's
 * changes. Each test builds a TLogManageFm, sets the date boxes and operator, clicks Start or
 * calls exportData, and reads back the grid rows, footer, sort order, or recorded message boxes
 * and file dialogs. The last test reopens the working file to check that opening it trims old log
 * days.
 */
#include "admin/LogManageForm.h"
#include "admin/Login.h"
#include "components/widgets/DataBoxes.h"
#include "components/widgets/DataGrid.h"
#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "datastore/OperationLog.h"
#include "support/FileDialogRecorder.h"
#include "support/MessageRecorder.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace brel;

namespace {

// Captured once at start-up, so every stamp and day in one run counts from the same date.
const QDate Today = QDate::currentDate();

// Builds stored time text; for example stamp(-1, "23:59:59") gives yesterday's date as yyyy-MM-dd,
// a space, then 23:59:59.
QString stamp(int dayOffset, const char *time)
{
    return Today.addDays(dayOffset).toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + QLatin1String(time);
}

// Date alone, zero-padded as the form shows it; the seeded row that uses it has no time part and
// is matched as today 00:00.
QString day(int dayOffset)
{
    return Today.addDays(dayOffset).toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// Each private slot is one QtTest case; a _data slot feeds rows to the slot of the same name.
class TestLogManage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensOnTodayForEveryOperator();
    void query_data();
    void query();
    void badDateFallsBackAndSaysSo_data();
    void badDateFallsBackAndSaysSo();
    void headerClickSortsTheLog();
    void exportsWhatIsShown();
    void labelsNameTheirBoxes();
    void openingTheFilePurgesTheLog();

private:
    /// Details of the rows the grid shows, in its order.
    static QStringList shownDetails(const TLogManageFm &form);
    static void setOperator(TLogManageFm &form, const QString &name);

    // Holds the settings file, the seeded blank.mdb and each test's working copy, and is removed
    // with the test object.
    QTemporaryDir m_dir;
    // Opened on the working copy in init, released in cleanup, and replaced by
    // openingTheFilePurgesTheLog.
    std::unique_ptr<TDM> m_dm;
    QString m_file;
};

void TestLogManage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Sends settings into the temporary directory so each run starts from its own file.
    qputenv("BRELVANTO_SETTINGS", m_dir.filePath(QStringLiteral("settings.ini")).toLocal8Bit());
    const QString blank = m_dir.filePath(QStringLiteral("blank.mdb"));
    test::makeBlankFile(blank);
    Database db;
    db.open(blank, test::DataPassword);
    Transaction t(db);
    // Admin, user 1, comes from the blank file; 张三丰 starts with 张三, and 李"四 carries a double
    // quote, to test exact matching and quoting in the operator filter.
    db.execute(Sql("INSERT INTO TbUser (ID, YHDM, YHXM, YHMM) VALUES (2, 'c1', '张三', ''), (3, 'c2', '张三丰', ''),"
                   " (4, 'c3', '李\"四', '')"));
    // Around today's boundaries, with one name that starts another.
    const QList<QStringList> rows = {
        {stamp(-1, "23:59:59"), "修改出租单", "张三", "昨天深夜"},
        {day(0), "新增出租单", "张三", "今天零点（只有日期）"},
        {stamp(0, "00:00:00"), "新增销售单", "张三丰", "今天零点"},
        {stamp(0, "09:30:00"), "房屋出租", "李\"四", "今天上午"},
        {stamp(0, "18:45:10"), "删除求购单", "张三", "今天晚上"},
        {stamp(1, "00:00:00"), "房屋作废", "admin", "明天零点"},
        {stamp(1, "00:00:01"), "再次出租", "张三", "明天零点过一秒"},
        {stamp(-5, "10:00:00"), "取消操作", "旧名字", "五天前"},
    };
    // 旧名字 has no TbUser row, so it never reaches the operator box; rows go in this order, which
    // the grid keeps when no sort is set.
    for (const QStringList &r : rows)
        db.execute(Sql("INSERT INTO TbLog (CZSJ, CZHD, CZRY, XXQK) VALUES (?,?,?,?)", {r[0], r[1], r[2], r[3]}));
    t.commit();
}

void TestLogManage::init()
{
    clearGlobals();
    // Removing the settings file means no state saved by a previous test carries over.
    QFile::remove(m_dir.filePath(QStringLiteral("settings.ini")));
    // A non-ASCII file name checks that such paths open.
    m_file = m_dir.filePath(QStringLiteral("工作.mdb"));
    QFile::remove(m_file);
    QVERIFY(QFile::copy(m_dir.filePath(QStringLiteral("blank.mdb")), m_file));
    m_dm = std::make_unique<TDM>();
    QVERIFY(m_dm->OpenWorkingFile(m_file, true));
    // The current user is admin, id 1, the first real entry in the operator list.
    CurrentUser.Id = 1;
    CurrentUser.YHXM = QStringLiteral("admin");
}

void TestLogManage::cleanup()
{
    m_dm.reset();
    clearGlobals();
}

QStringList TestLogManage::shownDetails(const TLogManageFm &form)
{
    const DataGridModel *model = form.dgLog->gridModel();
    // Looks the column up by field name, so the helper does not depend on column order.
    const int column = form.dgLog->columnOfField(QStringLiteral("XXQK"));
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->data(model->index(r, column)).toString();
    return out;
}

void TestLogManage::setOperator(TLogManageFm &form, const QString &name)
{
    const int index = form.cbCZRY->findText(name, Qt::MatchExactly);
    // A name missing from the box fails here with the name as message; index 0 is the
    // all-operators entry.
    QVERIFY2(index >= 0, qPrintable(name));
    form.cbCZRY->setCurrentIndex(index);
}

void TestLogManage::opensOnTodayForEveryOperator()
{
    test::MessageRecorder messages;
    TLogManageFm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("操作日志查询"));
    // The default range is today to tomorrow, as date-only text.
    QCOMPARE(form.edForm->text(), day(0));
    QCOMPARE(form.edTo->text(), day(1));
    QStringList operators;
    for (int i = 0; i < form.cbCZRY->count(); ++i)
        operators << form.cbCZRY->itemText(i);
    // The list is the all-operators entry followed by TbUser names; 旧名字, seen only in the log, is
    // absent.
    QCOMPARE(operators, (QStringList{"所有操作员", "admin", "张三", "张三丰", "李\"四"}));
    QCOMPARE(form.cbCZRY->currentIndex(), 0);
    QVERIFY(!form.cbCZRY->isEditable());

    // Today 00:00 up to tomorrow 00:00, both ends included.
    QCOMPARE(shownDetails(form), (QStringList{"今天零点（只有日期）", "今天零点", "今天上午", "今天晚上", "明天零点"}));
    // Footer cell 0 carries the row count, five here.
    QCOMPARE(form.dgLog->footerText(0), QStringLiteral("日志数目 5 条"));
    QCOMPARE(form.dgLog->layoutKey(), QStringLiteral("dgLog"));
    // The form hands its query to the data module's navigator.
    QCOMPARE(m_dm->dsNavigator->dataSet(), form.QLog);
    QCOMPARE(messages.messages.size(), 0);
}

void TestLogManage::query_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("details");

    // 五天前 comes last, so rows show in insertion order, not by time.
    QTest::newRow("a week, everybody") << day(-7) << day(2) << "所有操作员"
                                       << QStringList{
                                              "昨天深夜", "今天零点（只有日期）", "今天零点", "今天上午", "今天晚上",
                                              "明天零点", "明天零点过一秒",       "五天前"};
    // 张三丰 is left out, so the filter compares whole names, not prefixes.
    QTest::newRow("one name, not the name it starts")
        << day(-7) << day(2) << "张三" << QStringList{"昨天深夜", "今天零点（只有日期）", "今天晚上", "明天零点过一秒"};
    QTest::newRow("a name with a quote") << day(0) << day(1) << "李\"四" << QStringList{"今天上午"};
    // Unpadded yyyy-M-d is accepted; with both ends at today 00:00, only the two midnight rows
    // match.
    QTest::newRow("from and to the same day")
        << Today.toString(QStringLiteral("yyyy-M-d")) << Today.toString(QStringLiteral("yyyy-M-d")) << "所有操作员"
        << QStringList{"今天零点（只有日期）", "今天零点"};
    // A range that ends before it starts gives no rows and no message.
    QTest::newRow("to before from") << day(1) << day(0) << "所有操作员" << QStringList();
}

void TestLogManage::query()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, user);
    QFETCH(QStringList, details);
    test::MessageRecorder messages;
    TLogManageFm form;
    form.edForm->setText(from);
    form.edTo->setText(to);
    setOperator(form, user);
    QTest::mouseClick(form.btnStart, Qt::LeftButton);
    QCOMPARE(shownDetails(form), details);
    QCOMPARE(form.dgLog->footerText(0), QStringLiteral("日志数目 %1 条").arg(details.size()));
    QCOMPARE(messages.messages.size(), 0);
}

void TestLogManage::badDateFallsBackAndSaysSo_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QStringList>("details");

    const QStringList today{"今天零点（只有日期）", "今天零点", "今天上午", "今天晚上", "明天零点"};
    // Month 13 is rejected, so from falls back to today while to stays two days ahead, which adds
    // 明天零点过一秒.
    QTest::newRow("bad from: today") << "2026-13-01" << day(2) << QStringList{incorrectDateMessage("开始日期")}
                                     << today + QStringList{"明天零点过一秒"};
    // An unreadable end falls back to tomorrow 00:00, so 明天零点过一秒 drops out and yesterday's row
    // stays.
    QTest::newRow("bad to: tomorrow") << day(-1) << "明天" << QStringList{incorrectDateMessage("结束日期")}
                                      << QStringList{"昨天深夜"} + today;
    // Both messages come, start date first, and the range becomes the default today to tomorrow.
    QTest::newRow("both empty") << ""
                                << "" << QStringList{incorrectDateMessage("开始日期"), incorrectDateMessage("结束日期")}
                                << today;
}

void TestLogManage::badDateFallsBackAndSaysSo()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, said);
    QFETCH(QStringList, details);
    TLogManageFm form;
    setOperator(form, QStringLiteral("所有操作员"));
    form.edForm->setText(from);
    form.edTo->setText(to);
    // Created after setup so only the messages raised by the click are recorded.
    test::MessageRecorder messages;
    form.btnStart->click();
    QCOMPARE(messages.texts(), said);
    QCOMPARE(shownDetails(form), details);
    // What was typed stays for the user to correct.
    QCOMPARE(form.edForm->text(), from);
    QCOMPARE(form.edTo->text(), to);
}

void TestLogManage::headerClickSortsTheLog()
{
    TLogManageFm form;
    form.edForm->setText(day(-7));
    form.edTo->setText(day(2));
    form.btnStart->click();
    const int column = form.dgLog->columnOfField(QStringLiteral("CZRY"));
    form.dgLog->clickHeader(column);
    // The first click on a header sorts ascending by that field, and the second reverses it.
    QCOMPARE(form.QLog->sql().orderBy, QStringLiteral("CZRY ASC"));
    form.dgLog->clickHeader(column);
    QCOMPARE(form.QLog->sql().orderBy, QStringLiteral("CZRY DESC"));
    form.QLog->first();
    QCOMPARE(form.QLog->asText(QStringLiteral("CZRY")), QStringLiteral("李\"四"));
    // A new query keeps the order the user chose.
    setOperator(form, QStringLiteral("张三"));
    form.btnStart->click();
    QCOMPARE(form.QLog->sql().orderBy, QStringLiteral("CZRY DESC"));
    // The week range set above still applies, and 张三 has four rows in it.
    QCOMPARE(form.dgLog->footerText(0), QStringLiteral("日志数目 4 条"));
}

void TestLogManage::exportsWhatIsShown()
{
    test::MessageRecorder messages;
    test::FileDialogRecorder dialogs;
    // The suggested export name is built from this working file's directory and the window title.
    WorkingFile = m_file;
    TLogManageFm form;
    const QString target = m_dir.filePath(QStringLiteral("日志.txt"));
    dialogs.setNextFileName(target);
    QVERIFY(form.exportData());
    QCOMPARE(dialogs.lastCaption(), QStringLiteral("当前显示数据导出到..."));
    QCOMPARE(dialogs.requests.last().fileName, QFileInfo(m_file).absolutePath() + QStringLiteral("/操作日志查询"));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    for (const QString &d : shownDetails(form))
        QVERIFY2(text.contains(d), qPrintable(d));
    // The default range is today to tomorrow, so yesterday's row must not be in the file.
    QVERIFY(!text.contains(QStringLiteral("昨天深夜")));
    QVERIFY(text.contains(QStringLiteral("操作详细情况")));

    // Cancelling the dialog makes exportData return false without any message box.
    dialogs.setNextCancel();
    QVERIFY(!form.exportData());
    QCOMPARE(messages.messages.size(), 0);
}

void TestLogManage::labelsNameTheirBoxes()
{
    TLogManageFm form;
    form.resize(900, 420);
    // Shown and exposed so that focus and Tab behave as in a real window.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QHash<QString, QWidget *> buddies;
    // Keyed by label text, so two labels with the same text would keep only the last one.
    for (QLabel *label : form.findChildren<QLabel *>())
        buddies.insert(label->text(), label->buddy());
    QCOMPARE(buddies.value(QStringLiteral("日期范围为 从")), form.edForm);
    QCOMPARE(buddies.value(QStringLiteral("至")), form.edTo);
    QCOMPARE(buddies.value(QStringLiteral("操作人员：")), form.cbCZRY);
    QCOMPARE(QApplication::focusWidget(), form.edForm);
    // Tab walks the top panel to the grid.
    QList<QWidget *> order;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget();
    }
    QCOMPARE(order, (QList<QWidget *>{form.edTo, form.cbCZRY, form.btnStart, form.dgLog}));

    // A picture of the window for a person to look at.
    const QByteArray shots = qgetenv("BRELVANTO_SHOT_DIR");
    // Runs only when BRELVANTO_SHOT_DIR is set, and first fills the grid with the week range.
    if (!shots.isEmpty()) {
        form.edForm->setText(day(-7));
        form.edTo->setText(day(2));
        form.btnStart->click();
        QVERIFY(form.grab().save(QDir(QString::fromLocal8Bit(shots)).filePath(QStringLiteral("log-window.png"))));
    }
}

void TestLogManage::openingTheFilePurgesTheLog()
{
    // Sixteen distinct days in the file; the oldest is beyond the kept days.
    {
        Database db;
        db.open(m_file, test::DataPassword);
        Transaction t(db);
        // d from -16 to -1 stamps days -26 to -11, all older than the seeded rows on days -5, -1,
        // 0 and 1.
        for (int d = -16; d < 0; ++d)
            db.execute(Sql("INSERT INTO TbLog (CZSJ, CZHD, CZRY, XXQK) VALUES (?, 'x', 'y', 'old')",
                           {stamp(d - 10, "12:00:00")}));
        t.commit();
    }
    // Captures this, so it counts through whichever data module m_dm holds at the time.
    auto count = [this] { return m_dm->GetValue(Sql("SELECT COUNT(*) AS N FROM TbLog"), "N").toInt(); };
    // 8 seeded rows plus 16 old ones, 24 in all.
    const int before = count();
    // The first data module is released before a new one opens the same file.
    m_dm.reset();
    m_dm = std::make_unique<TDM>();
    // The hook run while the file opens sets admin as the current user and reports success.
    installLoginHooks(*m_dm, [] {
        setCurrentUser(1, QStringLiteral("admin"), QString());
        return true;
    });
    QVERIFY(m_dm->OpenWorkingFile(m_file, true));
    // Twenty distinct days: the ten before the day sixteen days ago went; that
    // day (stamped at noon) and the later ones stayed.
    QCOMPARE(count(), before - 10);
    // Days -26 to -17 went and days -16 to -11 stayed; with the four seeded days that leaves ten
    // distinct days, and all eight seeded rows survive, so 14 remain.
    QCOMPARE(m_dm->GetValue(Sql("SELECT COUNT(*) AS N FROM TbLog WHERE XXQK='old'"), "N").toInt(), 6);
}

QTEST_MAIN(TestLogManage)
#include "TestLogManage.moc"
