/*
 * Tests TMainFm, the program's main window. init creates a TDM data module, a TSettings object on
 * a temporary ini file, a MessageRecorder and the window, in that order, and cleanup tears them
 * down in reverse with any help window and registered child factories. init also points
 * BRELVANTO_APP_DIR at a temporary folder with an empty Data folder, and each test creates the
 * sample working file there or leaves it out to steer start-up. The tests cover the choice of
 * working file, opening and login at first show, the exit question, the command table, the tool
 * bar, shortcuts, placeholder commands, the help and log windows, the calculator, the caption and
 * status bar, and a screenshot run.
 */
#include "admin/LogManageForm.h"
#include "components/widgets/SideBar.h"
#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "datastore/Rights.h"
#include "shell/HelpForm.h"
#include "shell/Icons.h"
#include "shell/MainForm.h"
#include "shell/SettingObjects.h"
#include "support/MessageRecorder.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QWindow>
#include <QtTest>

using namespace brel;

class TestMainForm : public QObject {
    Q_OBJECT

private slots:
    // Read once before any init replaces BRELVANTO_APP_DIR with a temporary folder, so it keeps
    // the real built program folder.
    void initTestCase() { m_programDir = qEnvironmentVariable("BRELVANTO_APP_DIR"); }
    void init();
    void cleanup();

    void identity();
    void choiceOfTheWorkingFile_data();
    void choiceOfTheWorkingFile();
    void missingFileLeavesTheWindowEmpty();
    void firstShowOpensTheFile();
    void switchedFileIsStoredAtLogin();
    void refusedLoginClosesWithoutQuestion();
    void engineErrorAtStartIsShown();
    void exitQuestion_data();
    void exitQuestion();

    void commandTable_data();
    void commandTable();
    void toolBar();
    void pictures();
    void shortcutDispatches_data();
    void shortcutDispatches();
    void placeholderCommands_data();
    void placeholderCommands();
    void helpOpensTheHelpWindow();
    void helpWindowStandsOverTheMainWindow_data();
    void helpWindowStandsOverTheMainWindow();
    void logWindowThroughItsBinding();
    void noWorkingFileDisablesCommands();
    void calculator_data();
    void calculator();
    void captionAndStatus();
    void screenshot();

private:
    // The path the window is expected to take as its working file on a first run.
    QString sampleFile() const { return m_appDir->path() + QStringLiteral("/Data/例子数据文件.mdb"); }
    QString storedDefaultDb() const
    {
        // Read through a separate QSettings on the same ini file, so it shows what was stored on
        // disk, empty when nothing was.
        return QSettings(m_ini, QSettings::IniFormat)
            .value(QStringLiteral("Software/Quorvane/Brelvanto/DefaultDb"))
            .toString();
    }
    void setBeginer(const QVariant &value, const QString &defaultDb);
    void writeHelpEntryPage();
    void showActive();
    // Looks a command up by its object name, given as a Latin-1 C string.
    QAction *command(const char *name) const { return m_form->command(QString::fromLatin1(name)); }

    std::unique_ptr<QTemporaryDir> m_appDir;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TSettings> m_settings;
    std::unique_ptr<test::MessageRecorder> m_messages;
    // A QPointer, because several tests make the window close and free itself; it then reads null
    // and the delete in cleanup does nothing.
    QPointer<TMainFm> m_form;
    QString m_ini;
    QString m_programDir; ///< the built program folder, with the sample file and the help pages
};

void TestMainForm::init()
{
    clearGlobals();
    m_appDir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(m_appDir->path() + QStringLiteral("/Data")));
    // Set before the window is created, since identity expects AppDir to equal this folder.
    qputenv("BRELVANTO_APP_DIR", QFile::encodeName(m_appDir->path()));
    m_ini = m_appDir->filePath(QStringLiteral("settings.ini"));
    // The data module, settings and recorder exist before the window that uses them is made.
    m_dm = std::make_unique<TDM>();
    m_settings = std::make_unique<TSettings>(m_ini);
    m_messages = std::make_unique<test::MessageRecorder>();
    m_form = new TMainFm;
}

void TestMainForm::cleanup()
{
    // The help window goes first: it may stand over the main window and is tied to it.
    delete THelpFm::instance();
    // Child factories from registerChild are dropped, so aLog is a placeholder again in the next
    // test.
    TMainFm::clearRegistrations();
    // Deleting through a null QPointer does nothing when the window already freed itself.
    delete m_form.data();
    m_messages.reset();
    m_settings.reset();
    m_dm.reset();
    m_appDir.reset();
    clearGlobals();
}

// An invalid value leaves Beginer unwritten and a null string leaves DefaultDb unwritten, so data
// rows can model missing keys; QSettings writes the values out when s is destroyed at the end of
// the function.
void TestMainForm::setBeginer(const QVariant &value, const QString &defaultDb)
{
    QSettings s(m_ini, QSettings::IniFormat);
    if (value.isValid())
        s.setValue(QStringLiteral("Software/Quorvane/Brelvanto/Beginer"), value);
    if (!defaultDb.isNull())
        s.setValue(QStringLiteral("Software/Quorvane/Brelvanto/DefaultDb"), defaultDb);
}

void TestMainForm::identity()
{
    QCOMPARE(m_form->objectName(), QStringLiteral("Brelvanto"));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Quorvane-Brelvanto"));
    // No display name is set: the toolkit would append it to every window's
    // title, and a dialog's title must be exactly its caption.
    QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    // The window starts maximised.
    QVERIFY(m_form->windowState() & Qt::WindowMaximized);
    QCOMPARE(AppDir, m_appDir->path());
    QVERIFY(!m_form->AwayMode);
}

void TestMainForm::choiceOfTheWorkingFile_data()
{
    QTest::addColumn<QVariant>("beginer");  // invalid = missing
    QTest::addColumn<QString>("defaultDb"); // null = missing
    QTest::addColumn<bool>("expectSample");
    QTest::newRow("first run") << QVariant() << QString() << true;
    // Beginer 0 counts as a first run: the stored DefaultDb is ignored and the sample file is
    // chosen.
    QTest::newRow("first run, a DefaultDb is ignored") << QVariant(0) << "/data/办公.mdb" << true;
    QTest::newRow("after the first login") << QVariant(1) << "/data/办公.mdb" << false;
    QTest::newRow("after the first login, nothing stored") << QVariant(1) << QString() << false;
    // A Beginer that is not a number is also taken as a first run.
    QTest::newRow("garbled Beginer") << QVariant(QStringLiteral("x")) << "/data/办公.mdb" << true;
}

void TestMainForm::choiceOfTheWorkingFile()
{
    QFETCH(QVariant, beginer);
    QFETCH(QString, defaultDb);
    QFETCH(bool, expectSample);
    setBeginer(beginer, defaultDb);
    // When the sample is not expected, the stored DefaultDb comes back as it is, and an empty
    // string when none was stored.
    QCOMPARE(TMainFm::initialWorkingFile(), expectSample ? sampleFile() : defaultDb);
}

void TestMainForm::missingFileLeavesTheWindowEmpty()
{
    // A DefaultDb path to a file that does not exist.
    setBeginer(1, m_appDir->filePath(QStringLiteral("deleted.mdb")));
    QSignalSpy missing(m_form.data(), &TMainFm::workingFileMissing);
    QSignalSpy opened(m_form.data(), &TMainFm::workingFileOpened);
    m_form->openInitialWorkingFile();
    // Deferred deletions are flushed so that a window that had scheduled its own deletion would be
    // gone, and the check below would fail.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(m_form);
    QCOMPARE(missing.count(), 1);
    QCOMPARE(opened.count(), 0);
    // The missing file is signalled, nothing is opened and no message is shown, yet the window
    // stays.
    QVERIFY(!m_dm->DbBase->isOpen());
    QCOMPARE(m_messages->messages.size(), 0);
}

void TestMainForm::firstShowOpensTheFile()
{
    test::makeBlankFile(sampleFile());
    int logins = 0;
    // The hook stands in for the login dialog and counts how often it runs.
    m_dm->hooks.login = [&] {
        ++logins;
        return true;
    };
    QSignalSpy opened(m_form.data(), &TMainFm::workingFileOpened);
    m_form->show();
    // The file is opened after the show, not inside it, so the test waits for the signal.
    QTRY_COMPARE(opened.count(), 1);
    m_form->hide();
    // Hiding and showing again must not open the file or log in a second time: logins stays at 1.
    m_form->show();
    QCoreApplication::processEvents();
    QCOMPARE(logins, 1);
    QCOMPARE(WorkingFile, sampleFile());
    QCOMPARE(m_dm->DbBase->path(), sampleFile());
    QVERIFY(m_dm->DbBase->isOpen());
    // Stored at once, not only on a clean close (a crash or a kill would lose it).
    QCOMPARE(storedDefaultDb(), sampleFile());
}

void TestMainForm::switchedFileIsStoredAtLogin()
{
    test::makeBlankFile(sampleFile());
    const QString other = m_appDir->filePath(QStringLiteral("Data/分店.mdb"));
    test::makeBlankFile(other);
    bool refuse = false;
    // refuse switches the hook's answer between tests steps.
    m_dm->hooks.login = [&] { return !refuse; };
    m_form->openInitialWorkingFile();
    // Opening another file with an accepted login stores it as DefaultDb at once.
    QVERIFY(m_dm->OpenWorkingFile(other, false));
    QCOMPARE(storedDefaultDb(), other);
    // A refused login to a third file keeps the stored one.
    refuse = true;
    // A refused login makes OpenWorkingFile return false and leaves the stored path alone.
    QVERIFY(!m_dm->OpenWorkingFile(sampleFile(), false));
    QCOMPARE(storedDefaultDb(), other);
}

void TestMainForm::refusedLoginClosesWithoutQuestion()
{
    test::makeBlankFile(sampleFile());
    m_dm->hooks.login = [] { return false; };
    m_form->show();
    // A refused login at start makes the window close and free itself, with no exit question
    // recorded.
    QTRY_VERIFY(m_form.isNull());
    QCOMPARE(m_messages->messages.size(), 0);
    // The path that was tried is stored for the next start.
    QCOMPARE(storedDefaultDb(), sampleFile());
}

void TestMainForm::engineErrorAtStartIsShown()
{
    QFile garbage(sampleFile());
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    // 4096 'x' bytes are not a database file, so opening fails before any login.
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    bool loginShown = false;
    m_dm->hooks.login = [&] {
        loginShown = true;
        return true;
    };
    m_form->openInitialWorkingFile();
    // Exactly one error message, naming the file; the login hook is never reached and the window
    // stays.
    QCOMPARE(m_messages->messages.size(), 1);
    QCOMPARE(m_messages->messages[0].icon, Messages::Icon::Error);
    QVERIFY2(m_messages->lastText().contains(QStringLiteral("例子数据文件.mdb")), qPrintable(m_messages->lastText()));
    QVERIFY(!loginShown);
    QVERIFY(m_form);
}

void TestMainForm::exitQuestion_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closes");
    // With no user name, closing asks nothing, so the answer set for this row is never used.
    QTest::newRow("nobody logged in") << QString() << int(Messages::Answer::Cancel) << false << true;
    QTest::newRow("logged in, OK") << "张丽" << int(Messages::Answer::Ok) << true << true;
    QTest::newRow("logged in, Cancel") << "张丽" << int(Messages::Answer::Cancel) << true << false;
}

void TestMainForm::exitQuestion()
{
    QFETCH(QString, user);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, closes);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.data()));
    QCoreApplication::processEvents();
    // Set after the first show has settled, and the recorder cleared, so only the question asked
    // at close is counted.
    CurrentUser.YHXM = user;
    WorkingFile = m_appDir->filePath(QStringLiteral("办公.mdb"));
    m_messages->clear();
    // The recorder gives this answer to the next question instead of showing a box.
    m_messages->setNextAnswer(Messages::Answer(answer));

    m_form->close();
    // Flushed so that a window that closed is deleted and m_form reads null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QCOMPARE(m_messages->messages.size(), asked ? 1 : 0);
    if (asked) {
        const Messages::Message &m = m_messages->messages[0];
        QCOMPARE(m.text, QStringLiteral("您确定要退出“Brelvanto”吗？"));
        QCOMPARE(m.icon, Messages::Icon::Information);
        QCOMPARE(m.buttons, Messages::Buttons::OkCancel);
    }
    QCOMPARE(m_form.isNull(), closes);
    if (!closes)
        QVERIFY(m_form->isVisible());
    // DefaultDb is written only when the window really closes, with the WorkingFile of that
    // moment; on Cancel nothing is stored.
    QCOMPARE(storedDefaultDb(), closes ? WorkingFile : QString());
}

void TestMainForm::showActive()
{
    m_form->show();
    m_form->activateWindow();
    // The window must be active for key presses sent to it to reach its shortcuts.
    QVERIFY(QTest::qWaitForWindowActive(m_form.data()));
    QCoreApplication::processEvents();
}

void TestMainForm::commandTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("menu"); // object name of the menu holding it
    // Each row is named after its command, so a failure names the command.
    auto row = [](const char *name, const char *caption, const char *key, const char *menu) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(caption) << QString::fromLatin1(key)
                            << QString::fromLatin1(menu);
    };
    row("atRentalManage", "出租单管理", "F1", "mnWork");
    row("atRentalSearch", "出租单查询", "F2", "mnWork");
    row("atAlertSearch", "跟踪报警", "F3", "mnWork");
    row("atSaleManage", "出售单管理", "F4", "mnWork");
    row("atSaleSearch", "出售单查询", "F5", "mnWork");
    row("atQRentalManage", "房屋求租管理", "F6", "mnWork");
    row("atQRentalSearch", "房屋求租查询", "F7", "mnWork");
    row("atQBuyManage", "房屋求购管理", "F8", "mnWork");
    row("atQBuySearch", "房屋求购查询", "F9", "mnWork");
    row("atQuit", "退出", "Ctrl+Q", "mnWork");
    row("atLogin", "系统登录", "F11", "mnSystem");
    row("atAlway", "暂时离开", "F12", "mnSystem");
    // An empty key means no shortcut: QKeySequence of an empty string is empty, and the action's
    // shortcut must equal it.
    row("atDataLink", "设置工作数据文件", "", "mnSystem");
    row("atBaseInfo", "系统参数设置", "", "mnSystem");
    row("atChgPwd", "修改登录密码", "", "mnSystem");
    row("atData", "数据文件维护", "", "mnSystem");
    row("aLog", "操作日志查询", "", "mnSystem");
    row("atPieceStat", "收件统计报表", "", "mnReports");
    row("atRentalRelease", "出租信息公告", "", "mnPrintRental");
    row("atRentalReturn", "出租登记回执", "", "mnPrintRental");
    row("atRentalSave", "出租完成存档", "", "mnPrintRental");
    row("atSaleRelease", "出售信息公告", "", "mnPrintSale");
    row("atSaleReturn", "出售登记回执", "", "mnPrintSale");
    row("atSaleSave", "出售完成存档", "", "mnPrintSale");
    row("atQQRentalRelease", "求租信息公告", "", "mnPrintQuery");
    row("atQQRentalReturn", "求租登记回执", "", "mnPrintQuery");
    row("atQBuyRelease", "求购信息公告", "", "mnPrintQuery");
    row("atQBuyReturn", "求购登记回执", "", "mnPrintQuery");
    row("atLoan", "按揭贷款计算器", "", "mnTools");
    row("atCalculate", "数字计算器", "", "mnTools");
    row("atHelp", "帮助", "", "mnHelp");
    row("atTip", "软件使用小窍门", "", "mnHelp");
    row("atHomePage", "Quorvane软件网站", "", "mnHelp");
    row("atGetLastest", "检查是否有新版软件", "", "mnHelp");
}

void TestMainForm::commandTable()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, key);
    QFETCH(QString, menu);
    QAction *action = m_form->command(name);
    QVERIFY(action);
    QCOMPARE(action->text(), caption);
    QCOMPARE(action->shortcut(), QKeySequence(key));
    // findChild searches the menu bar's descendants recursively, so nested sub-menus are found as
    // well.
    auto *holder = m_form->menuBar()->findChild<QMenu *>(menu);
    QVERIFY(holder);
    QVERIFY(holder->actions().contains(action));
    // The print sub-menus belong to the management windows' pop-ups, not the bar.
    const bool printMenu = menu.startsWith(QLatin1String("mnPrint"));
    // The print sub-menus exist under the menu bar with their menu entries hidden; every other
    // menu is visible.
    QCOMPARE(holder->menuAction()->isVisible(), !printMenu);
}

void TestMainForm::toolBar()
{
    QToolBar *bar = m_form->ToolBar;
    QVERIFY(bar);
    QVERIFY(!bar->isMovable());
    QVERIFY(!bar->isFloatable());
    QStringList order;
    // Separators are written as "|", so the expected string checks the grouping as well as the
    // order.
    for (QAction *a : bar->actions())
        order << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
    QCOMPARE(
        order.join(QLatin1Char(' ')),
        QStringLiteral("atLogin atAlway | btnAdd btnEdit btnDel btnSave btnCancel btnRefresh | btnForword btnBackword"
                       " | btnFirst btnPrev btnNext btnLast | btnExp btnSync | atHelp"));
    for (QAction *a : bar->actions()) {
        if (a->isSeparator())
            continue;
        QVERIFY2(!a->icon().isNull(), qPrintable(a->objectName()));
        // Every tool tip begins with the button's text and may add more after it.
        QVERIFY2(a->toolTip().startsWith(a->text()), qPrintable(a->toolTip()));
    }
    // Without a data set in the navigator the record buttons are off.
    for (const char *name : {"btnAdd", "btnDel", "btnFirst", "btnForword", "btnExp"})
        QVERIFY2(!command(name)->isEnabled(), name);
}

namespace {

QImage shown(const QIcon &icon, const QSize &size)
{
    // Converted to ARGB32 so alpha and image comparison do not depend on the format the icon
    // engine returned.
    return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

int visiblePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

/// What is wrong with a bar's picture, empty when nothing: at the size its
/// bar shows it something is drawn, and it is not the frame a name without
/// a file of its own gets.
QString pictureFault(const QIcon &icon, const QImage &frame, const QSize &size)
{
    const QImage image = shown(icon, size);
    if (image.size() != size)
        return QStringLiteral("size %1x%2").arg(image.width()).arg(image.height());
    // A tenth of the area or less counts as blank: at 24×24, 57 or fewer drawn pixels fail.
    if (visiblePixels(image) <= size.width() * size.height() / 10)
        return QStringLiteral("almost nothing drawn");
    // QImage equality compares size, format and every pixel, so only the fallback frame itself
    // matches.
    if (image == frame)
        return QStringLiteral("the frame of an unknown name");
    return {};
}

} // namespace

void TestMainForm::pictures()
{
    SideBar *side = m_form->sbLeft;
    int sideItems = 0;
    for (int g = 0; g < side->groupCount(); ++g) {
        QListWidget *list = side->itemList(g);
        // The fallback frame is rendered per group, since each list may use its own icon size.
        const QImage frame = shown(sideIcon(QString()), list->iconSize());
        QVERIFY(visiblePixels(frame) > 0);
        for (int i = 0; i < list->count(); ++i, ++sideItems) {
            const QString fault = pictureFault(list->item(i)->icon(), frame, list->iconSize());
            QVERIFY2(fault.isEmpty(), qPrintable(list->item(i)->text() + QStringLiteral(": ") + fault));
        }
    }
    // The groups hold 16 items in all.
    QCOMPARE(sideItems, 16);
    const QSize toolSize = m_form->ToolBar->iconSize();
    // A name with no picture file gives the tool bar's fallback frame, which no real button may
    // show.
    const QImage frame = shown(toolIcon(QStringLiteral("无此图")), toolSize);
    QVERIFY(visiblePixels(frame) > 0);
    for (QAction *a : m_form->ToolBar->actions()) {
        if (a->isSeparator())
            continue;
        const QString fault = pictureFault(a->icon(), frame, toolSize);
        QVERIFY2(fault.isEmpty(), qPrintable(a->objectName() + QStringLiteral(": ") + fault));
    }
}

void TestMainForm::shortcutDispatches_data()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("name");
    const char *fkeys[] = {"atRentalManage",  "atRentalSearch",  "atAlertSearch", "atSaleManage", "atSaleSearch",
                           "atQRentalManage", "atQRentalSearch", "atQBuyManage",  "atQBuySearch"};
    // Qt's F1 to F9 key codes follow one another, so F1 + i pairs F(i+1) with the i-th name.
    for (int i = 0; i < 9; ++i)
        QTest::addRow("F%d", i + 1) << QKeySequence(Qt::Key(Qt::Key_F1 + i)) << QString::fromLatin1(fkeys[i]);
    QTest::newRow("F11") << QKeySequence(Qt::Key_F11) << "atLogin";
    QTest::newRow("F12") << QKeySequence(Qt::Key_F12) << "atAlway";
    QTest::newRow("Ctrl+A") << QKeySequence(Qt::CTRL | Qt::Key_A) << "btnAdd";
    QTest::newRow("Ctrl+E") << QKeySequence(Qt::CTRL | Qt::Key_E) << "btnEdit";
    QTest::newRow("Ctrl+D") << QKeySequence(Qt::CTRL | Qt::Key_D) << "btnDel";
    QTest::newRow("Ctrl+S") << QKeySequence(Qt::CTRL | Qt::Key_S) << "btnSave";
    QTest::newRow("Ctrl+C") << QKeySequence(Qt::CTRL | Qt::Key_C) << "btnCancel";
    QTest::newRow("Ctrl+R") << QKeySequence(Qt::CTRL | Qt::Key_R) << "btnRefresh";
    QTest::newRow("Ctrl+Q") << QKeySequence(Qt::CTRL | Qt::Key_Q) << "atQuit";
}

void TestMainForm::shortcutDispatches()
{
    QFETCH(QKeySequence, key);
    QFETCH(QString, name);
    showActive();
    // The record buttons answer their keys once the navigator enables them.
    m_form->command(name)->setEnabled(true);
    QList<QSignalSpy *> spies;
    QStringList names;
    // Every command is spied on, so a key that fires the wrong command, or several, shows up in
    // fired.
    for (QAction *a : m_form->commands()) {
        spies << new QSignalSpy(a, &QAction::triggered);
        names << a->objectName();
    }
    QTest::keySequence(m_form.data(), key);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList fired;
    for (int i = 0; i < spies.size(); ++i) {
        if (spies[i]->count())
            fired << names.at(i) + QString::number(spies[i]->count());
    }
    qDeleteAll(spies);
    QCOMPARE(fired, QStringList{name + QLatin1Char('1')});
    // F1 is the rental command: the help window stays closed.
    QCOMPARE(THelpFm::instance(), nullptr);
    if (name == QLatin1String("atQuit"))
        QVERIFY(m_form.isNull());
}

void TestMainForm::placeholderCommands_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name :
         {"atRentalSearch", "atAlertSearch", "atSaleSearch", "atQRentalSearch", "atQBuySearch",      "atDataLink",
          "atBaseInfo",     "atChgPwd",      "aLog",         "atPieceStat",     "atRentalRelease",   "atRentalReturn",
          "atRentalSave",   "atSaleRelease", "atSaleReturn", "atSaleSave",      "atQQRentalRelease", "atQQRentalReturn",
          "atQBuyRelease",  "atQBuyReturn",  "atLoan",       "atTip",           "atHomePage",        "atGetLastest",
          "btnSync"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestMainForm::placeholderCommands()
{
    QFETCH(QString, name);
    // aLog is a placeholder only while nothing registered the log window.
    m_form->command(name)->trigger();
    QCOMPARE(m_messages->messages.size(), 1);
    QCOMPARE(m_messages->messages[0].text, QStringLiteral("该功能将在后续版本中提供。"));
    QCOMPARE(m_messages->messages[0].icon, Messages::Icon::Information);
    QVERIFY(m_form);
    // The message is the only effect: no child window was opened.
    QCOMPARE(m_form->CurrentChild(), nullptr);
}

void TestMainForm::writeHelpEntryPage()
{
    // AppDir points into the temporary folder, so helpDir resolves there and the page is written
    // as raw UTF-8 bytes.
    AppDir = m_appDir->path();
    QVERIFY(QDir(AppDir).mkpath(QStringLiteral("Help")));
    QFile page(THelpFm::helpDir() + QLatin1Char('/') + THelpFm::entryPage());
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<html><body><p>\xE7\xAE\x80\xE4\xBB\x8B</p></body></html>");
}

void TestMainForm::helpOpensTheHelpWindow()
{
    writeHelpEntryPage();
    command("atHelp")->trigger();
    QVERIFY(THelpFm::instance());
    QVERIFY(THelpFm::instance()->isVisible());
    QCOMPARE(m_messages->messages.size(), 0);
    // Pressed again, the same window comes forward.
    THelpFm *first = THelpFm::instance();
    command("atHelp")->trigger();
    QCOMPARE(THelpFm::instance(), first);
}

void TestMainForm::helpWindowStandsOverTheMainWindow_data()
{
    QTest::addColumn<QRect>("mainWindow");
    QTest::addColumn<bool>("centred");
    // The available geometry leaves out task bars and panels, so it is the room a window may use.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QTest::newRow("filling the screen") << screen << true;
    // Starting a third of the way in at 60% of the size, the main window fits, so the help window
    // can be centred on it and still fit.
    QTest::newRow("in a corner") << QRect(screen.topLeft() + QPoint(screen.width() / 3, screen.height() / 3),
                                          screen.size() * 0.6)
                                 << true;
    // Starting at the screen's centre at 80% of the size, the main window runs off the screen; the
    // help window only has to fit, not be centred.
    QTest::newRow("partly off the screen") << QRect(screen.center(), screen.size() * 0.8) << false;
}

void TestMainForm::helpWindowStandsOverTheMainWindow()
{
    QFETCH(QRect, mainWindow);
    QFETCH(bool, centred);
    writeHelpEntryPage();
    // Leaving the maximised state lets setGeometry take effect.
    m_form->setWindowState(Qt::WindowNoState);
    m_form->setGeometry(mainWindow);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.data()));
    THelpFm *help = showHelp(THelpFm::entryPage(), m_form);
    QVERIFY(help);
    QVERIFY(QTest::qWaitForWindowExposed(help));
    // A window of its own, with a title bar to move and close it by, kept above the main window.
    QCOMPARE(help->windowType(), Qt::Window);
    QVERIFY(help->isWindow());
    for (Qt::WindowType flag : {Qt::WindowTitleHint, Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint})
        QVERIFY(help->windowFlags().testFlag(flag));
    QVERIFY(!help->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(help->windowTitle().startsWith(QStringLiteral("Brelvanto 帮助")));
    // The transient parent ties the help window to the main window, which keeps it above it.
    QCOMPARE(help->windowHandle()->transientParent(), m_form->windowHandle());
    // Over the middle of the main window, never cut off by the screen's edge.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(screen.contains(help->frameGeometry()));
    if (centred)
        QVERIFY((help->frameGeometry().center() - m_form->frameGeometry().center()).manhattanLength() <= 2);
    // Closed like any window; the next 帮助 makes it anew.
    QVERIFY(help->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(THelpFm::instance(), nullptr);
    // Left open, it goes with the main window: the program does not linger on as a help window.
    QVERIFY(showHelp(THelpFm::entryPage(), m_form));
    // Deleting the main window must also take the help window with it.
    delete m_form.data();
    QCOMPARE(THelpFm::instance(), nullptr);
}

void TestMainForm::logWindowThroughItsBinding()
{
    const QString file = m_appDir->filePath(QStringLiteral("Data/办公.mdb"));
    test::makeBlankFile(file);
    // The log window is the administrator's.
    m_dm->hooks.login = [] {
        // Id 1 is the administrator, who may open the log window.
        CurrentUser.Id = 1;
        CurrentUser.YHXM = QStringLiteral("admin");
        return true;
    };
    // Beginer 1 with this file makes the first show open it instead of the sample.
    setBeginer(1, file);
    int made = 0;
    // The factory replaces the placeholder for aLog and counts how many windows it makes.
    TMainFm::registerChild(QStringLiteral("aLog"), [&made](QWidget *parent) {
        ++made;
        return new TLogManageFm(parent);
    });
    QSignalSpy opened(m_form.data(), &TMainFm::workingFileOpened);
    showActive();
    QTRY_COMPARE(opened.count(), 1);
    command("aLog")->trigger();
    QCOMPARE(m_messages->messages.size(), 0);
    auto *log = qobject_cast<TLogManageFm *>(m_form->CurrentChild());
    QCOMPARE(made, 1);
    QVERIFY(log);
    QVERIFY(log->isVisible());
    // The caption label shows the child window's title.
    QCOMPARE(m_form->lbCaption->text(), log->windowTitle());
    QVERIFY(!log->windowTitle().isEmpty());
    // The log is only moved through, refreshed and exported.
    for (const char *name : {"btnAdd", "btnEdit", "btnDel", "btnSave", "btnCancel"})
        QVERIFY2(!command(name)->isEnabled(), name);
    QVERIFY(command("btnRefresh")->isEnabled());
    QVERIFY(command("btnExp")->isEnabled());
    // The window already shown is not made again.
    command("aLog")->trigger();
    // The second trigger reuses the shown window instead of calling the factory again.
    QCOMPARE(made, 1);
    QCOMPARE(m_form->CurrentChild(), log);
}

void TestMainForm::noWorkingFileDisablesCommands()
{
    // A DefaultDb that does not exist, so no working file is open.
    setBeginer(1, m_appDir->filePath(QStringLiteral("deleted.mdb")));
    m_form->openInitialWorkingFile();
    for (QAction *a : m_form->commands())
        QCOMPARE_NE(a->isEnabled(), a->objectName() != QLatin1String("atQuit"));
    QVERIFY(!m_form->PrintRentalMenu->isEnabled());
    QVERIFY(!m_form->PrintSaleMenu->isEnabled());
    QVERIFY(!m_form->PrintQueryMenu->isEnabled());
    // F1 does nothing now, Ctrl+Q still leaves.
    showActive();
    // F1 belongs to a disabled command, so not even a placeholder message appears.
    QTest::keyClick(m_form.data(), Qt::Key_F1);
    QCOMPARE(m_messages->messages.size(), 0);
    QTest::keySequence(m_form.data(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(m_form.isNull());
}

void TestMainForm::calculator_data()
{
    QTest::addColumn<QString>("installed"); // empty = none on PATH
    QTest::newRow("none installed") << QString();
    QTest::newRow("xcalc") << "xcalc";
    // With both present, kcalc must be the one started, so it is tried before xcalc.
    QTest::newRow("kcalc before xcalc") << "kcalc xcalc";
}

void TestMainForm::calculator()
{
    QFETCH(QString, installed);
    QTemporaryDir bin;
    const QString marker = bin.filePath(QStringLiteral("started"));
    const QStringList programs = installed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &name : programs) {
        QFile script(bin.filePath(name));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Each fake program writes its own name into the marker file, so the test can tell which
        // one ran.
        script.write("#!/bin/sh\necho " + name.toUtf8() + " > '" + QFile::encodeName(marker) + "'\n");
        script.close();
        // The owner's execute bit is needed for the program to be found on PATH and run.
        script.setPermissions(script.permissions() | QFile::ExeOwner);
    }
    const QByteArray oldPath = qgetenv("PATH");
    // During the call PATH holds only the temporary folder, and it is restored straight after; in
    // the "none installed" row that folder is empty.
    qputenv("PATH", QFile::encodeName(bin.path()));
    const bool started = m_form->OpenCalculator();
    qputenv("PATH", oldPath);
    QCOMPARE(started, !programs.isEmpty());
    if (programs.isEmpty()) {
        QCOMPARE(m_messages->lastText(), TMainFm::noCalculatorText());
        QVERIFY(TMainFm::noCalculatorText().contains(QStringLiteral("计算器")));
        return;
    }
    QCOMPARE(m_messages->messages.size(), 0);
    QFile out(marker);
    // The program runs in a process of its own, so the test waits for it to write.
    QTRY_VERIFY(out.exists() && out.size() > 0);
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(out.readAll()).trimmed(), programs.first());
}

void TestMainForm::captionAndStatus()
{
    WorkingFile = QStringLiteral("/data/办公.mdb");
    // With XSLJ off the title has no path; with it on, the working file follows after a space.
    SysOptions.XSLJ = false;
    m_form->UpdateCaption();
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Quorvane-Brelvantov1.05"));
    SysOptions.XSLJ = true;
    m_form->UpdateCaption();
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Quorvane-Brelvantov1.05 /data/办公.mdb"));
    SysOptions.XSLJ = false;

    m_form->ShowStatus(QStringLiteral("版权"), QStringLiteral("张丽"), QStringLiteral("星期四"));
    // The expression finds every status label whose name starts with StatusPanel, and there must
    // be exactly three.
    const auto panels = m_form->statusBar()->findChildren<QLabel *>(QRegularExpression(QStringLiteral("^StatusPanel")));
    QCOMPARE(panels.size(), 3);
    auto panel = [&](int i) {
        return m_form->statusBar()->findChild<QLabel *>(QStringLiteral("StatusPanel%1").arg(i));
    };
    QCOMPARE(panel(1)->text(), QStringLiteral("版权"));
    QCOMPARE(panel(2)->text(), QStringLiteral("登录用户：张丽"));
    QCOMPARE(panel(3)->text(), QStringLiteral("登录时间：星期四"));
    QCOMPARE(panel(1)->width(), 180);
    QCOMPARE(panel(2)->width(), 200);
    // The last panel has only a minimum width and takes the rest of the bar.
    QVERIFY(panel(3)->minimumWidth() >= 50);

    const QDateTime when(QDate(2026, 12, 10), QTime(15, 7));
    // An afternoon time checks the 12-hour clock: 15:07 is shown as 03:07 PM.
    QCOMPARE(TMainFm::statusTime(when), QStringLiteral("星期四, 2026年12月10日 时间：03:07 PM"));
}

void TestMainForm::screenshot()
{
    // The program as a clerk first sees it: the sample file opened, the
    // administrator logged in.
    const QString sample = m_programDir + QStringLiteral("/Data/例子数据文件.mdb");
    // Skipped when the program folder found in initTestCase has no sample file.
    if (!QFileInfo::exists(sample))
        QSKIP("the built program folder with its sample file is not there");
    // Copied into the temporary Data folder, so the run works on a copy.
    QVERIFY(QFile::copy(sample, sampleFile()));
    m_dm->hooks.login = [] {
        CurrentUser.Id = 1;
        CurrentUser.YHXM = QStringLiteral("admin");
        // The rights are loaded for the same user id set just above.
        LoadRights(1);
        return true;
    };
    TMainFm::registerChild(QStringLiteral("aLog"), [](QWidget *parent) { return new TLogManageFm(parent); });
    QSignalSpy opened(m_form.data(), &TMainFm::workingFileOpened);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.data()));
    QTRY_COMPARE(opened.count(), 1);
    // At a common office screen width, not the test screen's.
    m_form->setWindowState(Qt::WindowNoState);
    m_form->resize(1280, 720);
    // The window system applies the new size later, so the test waits for it.
    QTRY_COMPARE(m_form->width(), 1280);
    QCoreApplication::processEvents();
    auto *user = m_form->statusBar()->findChild<QLabel *>(QStringLiteral("StatusPanel2"));
    QCOMPARE(user->text(), QStringLiteral("登录用户：admin"));
    // Every tool-bar button is on the bar, none pushed into the overflow menu.
    for (QAction *a : m_form->ToolBar->actions()) {
        QWidget *button = m_form->ToolBar->widgetForAction(a);
        QVERIFY2(button && button->isVisible(), qPrintable(a->objectName()));
        // A right edge inside the bar means the button is not cut off or moved into the overflow
        // menu.
        QVERIFY2(button->geometry().right() < m_form->ToolBar->width(), qPrintable(a->objectName()));
    }
    const QString out = qEnvironmentVariable("BRELVANTO_SCREENSHOT");
    // The pictures are saved only when BRELVANTO_SCREENSHOT names an output file.
    if (out.isEmpty())
        return;
    auto named = [&out](const char *suffix) {
        // Inserts a suffix before ".png": shot.png with "-menu" becomes shot-menu.png.
        return QString(out).replace(QLatin1String(".png"), QString::fromLatin1(suffix) + QLatin1String(".png"));
    };
    QVERIFY(m_form->grab().save(out));
    auto *work = m_form->menuBar()->findChild<QMenu *>(QStringLiteral("mnWork"));
    // The menu opens 20 pixels below the window's top-left corner, as if dropped from the menu
    // bar.
    work->popup(m_form->mapToGlobal(QPoint(0, 20)));
    QVERIFY(QTest::qWaitForWindowExposed(work));
    QVERIFY(work->grab().save(named("-menu")));
    work->close();
    command("aLog")->trigger();
    QVERIFY(m_form->CurrentChild());
    QCoreApplication::processEvents();
    QVERIFY(m_form->grab().save(named("-log")));
    // AppDir goes back to the built program folder, so the help window finds the installed pages.
    AppDir = m_programDir;
    command("atHelp")->trigger();
    QVERIFY(THelpFm::instance());
    THelpFm::instance()->resize(900, 640);
    QVERIFY(QTest::qWaitForWindowExposed(THelpFm::instance()));
    QVERIFY(THelpFm::instance()->grab().save(named("-help")));
}

QTEST_MAIN(TestMainForm)
#include "TestMainForm.moc"
