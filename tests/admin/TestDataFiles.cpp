/*
 * Qt Test cases cover the data-file commands of the main window: making a new data file from the
 * Blank template, switching the working file in the data link window, and backup, restore,
 * compaction and integrity checking in the data maintenance window. MainWindowFixture supplies the
 * running main form, the test folder, the data module, the settings and a message recorder. init
 * adds a Data folder holding Blank and a file-dialog recorder; each case sets the recorder's next
 * file name before clicking a button. Results are read from the recorded message texts and icons,
 * the WorkingFile global, the stored default file, file digests, and table rows read back through
 * contentOf.
 */
#include "admin/CompactDbForm.h"
#include "admin/DataForm.h"
#include "admin/DataLinkForm.h"
#include "admin/Login.h"
#include "admin/NewDataForm.h"
#include "datastore/DataFiles.h"
#include "datastore/Rights.h"
#include "support/FileDialogRecorder.h"
#include "support/MainWindowFixture.h"

#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

using namespace brel;
using namespace brel::test;

namespace {

// Expected message texts. Cases compare against them either exactly or with startsWith.
const QString NewOk = QStringLiteral("新建数据文件成功！请使用“设置当前工作数据文件”功能，开始使用此数据文件。");
const QString BadName = QStringLiteral("请输入数据文件名称,且名称中不能包含空格字符。");
const QString NameTaken = QStringLiteral("已有同名的数据文件,请重新命名。");
const QString Missing = QStringLiteral("数据文件不存在！请重新设置工作数据文件。");
const QString BackupOk = QStringLiteral("数据文件备份成功！");
const QString RestoreOk = QStringLiteral("数据文件恢复成功！请选择“设置工作数据文件”界面开始使用此数据文件。");

QByteArray digest(const QString &path)
{
    // Digests taken before and after an operation show that a file's bytes were not rewritten.
    return fileDigest(path);
}

/// Every row of the tables that carry business and setup data, as text.
QStringList contentOf(const QString &path, const QString &password = DataPassword)
{
    // Opens the file with the given password. Each listed table is read in a fixed order, sorted
    // by its first column, and each row is written as "table|v1|v2…". Two files therefore compare
    // equal when these tables hold the same values, whatever their layout or encryption. A wrong
    // password makes the open throw EngineError, which the backup case relies on.
    Database db;
    db.open(path, password);
    QStringList out;
    for (const char *table : {"TbBranch", "TbUser", "TbRes", "TbLog", "TbVersion", "TbSetings"}) {
        auto st = db.prepare(Sql(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QLatin1String(table))));
        while (st->step()) {
            QStringList row;
            for (int c = 0; c < st->columnCount(); ++c)
                row << st->value(c).toString();
            out << QLatin1String(table) + QLatin1Char('|') + row.join(QLatin1Char('|'));
        }
    }
    return out;
}

/// A data file with n log rows of some weight, so it spans many pages.
void addLogRows(const QString &path, int n)
{
    // All inserts run in one transaction that commits once at the end. Each row carries a
    // 300-character text, so a few hundred rows already span many pages.
    Database db;
    db.open(path, DataPassword);
    Transaction tx(db);
    for (int i = 0; i < n; ++i)
        db.execute(
            Sql(QStringLiteral("INSERT INTO TbLog (CZSJ, CZHD, CZRY, XXQK) VALUES ('2026-05-01', ?, 'admin', ?)"),
                {QStringLiteral("测试%1").arg(i), QString(300, QChar(u'档'))}));
    tx.commit();
}

} // namespace

class TestDataFiles : public QObject, public MainWindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void newDataFile_data();
    void newDataFile();
    void newDataFileSaysWhenTheTemplateIsMissing();

    void switchingFilesLogsInAndReenablesEveryCommand();
    void cancelledLoginEndsTheProgramAndKeepsThePreviousDefault();
    void clerkOnTheNewFileHasTheAdministratorCommandsDisabled();
    void unopenableFileAtStartOpensTheDataLinkWindowOnly_data();
    void unopenableFileAtStartOpensTheDataLinkWindowOnly();
    void missingChosenFileIsRefused();

    void backupIsAnEncryptedCopyOfTheOpenFile();
    void longWorkShowsItsProgress();
    void failedBackupSaysWhereAndWhy_data();
    void failedBackupSaysWhereAndWhy();
    void restoreRefusesWhatItCannotUse_data();
    void restoreRefusesWhatItCannotUse();
    void restoreAsksBeforeOverwriting_data();
    void restoreAsksBeforeOverwriting();
    void targetAnotherProgramHasOpenIsRefused_data();
    void targetAnotherProgramHasOpenIsRefused();

    void compactionRatioText();
    void compactionReportsTheSizeLeft();
    void compactionRefusedWhileAnotherProgramHasTheFile();
    void integrityCheck_data();
    void integrityCheck();

    void screenshots();

private:
    // Triggers the command and casts the current child window. The result is null if another
    // window type is current, which every caller checks with QVERIFY.
    TDataLinkFm *openDataLink();
    TDataFm *openDataMaint();
    /// A blank data file in the test folder, with a branch named branch.
    QString makeFile(const QString &name, const QString &branch = QStringLiteral("总店"));
    QString dataFolder() const { return m_dir->filePath(QStringLiteral("Data")); }

    // Answers each file dialog with the name set by setNextFileName, and records every request's
    // caption, start name and overwrite flag.
    std::unique_ptr<FileDialogRecorder> m_dialogs;
    // The working file as opened by the fixture, so cases can check that it stayed the working
    // file.
    QString m_working;
};

void TestDataFiles::init()
{
    startMainWindow();
    // Copied after startMainWindow, so it holds the file the fixture opened.
    m_working = WorkingFile;
    QDir().mkpath(dataFolder());
    // Blank is the template that new data files are copied from. newDataFile compares digests with
    // it, and removing it makes creation fail.
    makeBlankFile(dataFolder() + QStringLiteral("/Blank"));
    m_dialogs = std::make_unique<FileDialogRecorder>();
}

void TestDataFiles::cleanup()
{
    m_dialogs.reset();
    stopMainWindow();
}

TDataLinkFm *TestDataFiles::openDataLink()
{
    command("atDataLink")->trigger();
    auto *window = qobject_cast<TDataLinkFm *>(m_form->CurrentChild());
    return window;
}

TDataFm *TestDataFiles::openDataMaint()
{
    command("atData")->trigger();
    return qobject_cast<TDataFm *>(m_form->CurrentChild());
}

// The name may contain subfolders, which are created first. The branch row lets a case tell files
// apart after a switch or a restore.
QString TestDataFiles::makeFile(const QString &name, const QString &branch)
{
    const QString path = m_dir->filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    makeBlankFile(path);
    Database db;
    db.open(path, DataPassword);
    db.execute(Sql(QStringLiteral("INSERT INTO TbBranch (FDMC) VALUES (?)"), {branch}));
    return path;
}

// ------------------------------------------------------------ new data file

void TestDataFiles::newDataFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    // closes: whether the dialog is accepted and closes, rather than staying open after a refusal.
    QTest::addColumn<bool>("closes");
    QTest::newRow("letters") << "Branch" << NewOk << true;
    QTest::newRow("chinese") << "东城分店" << NewOk << true;
    QTest::newRow("empty") << "" << BadName << false;
    QTest::newRow("space") << "东城 分店" << BadName << false;
    QTest::newRow("name taken") << "existing" << NameTaken << false;
    // A dot inside a name is allowed. Only a leading or trailing dot, or two dots together, are
    // refused.
    QTest::newRow("dot inside") << "v1.2" << NewOk << true;
    // A name is one plain file name in the Data folder, refused before any copy.
    const QString chars = QStringLiteral("名称中不能包含字符 \\ / : * ? \" < > | 。");
    const QString dots = QStringLiteral("名称中不能包含“..”。");
    const QString ends = QStringLiteral("名称不能以“.”开头或结尾。");
    // Builds the full refusal text from the typed name and the reason.
    auto refused = [](const QString &name, const QString &why) {
        return QStringLiteral("数据文件名称“%1”不能使用：%2请重新输入。").arg(name, why);
    };
    QTest::newRow("up and out") << "../outside" << refused("../outside", chars) << false;
    QTest::newRow("separator") << "a/b" << refused("a/b", chars) << false;
    QTest::newRow("backslash") << "a\\b" << refused("a\\b", chars) << false;
    QTest::newRow("drive colon") << "c:x" << refused("c:x", chars) << false;
    QTest::newRow("wildcard") << "a*" << refused("a*", chars) << false;
    QTest::newRow("parent alone") << ".." << refused("..", dots) << false;
    QTest::newRow("two dots inside") << "a..b" << refused("a..b", dots) << false;
    QTest::newRow("hidden") << ".hidden" << refused(".hidden", ends) << false;
    QTest::newRow("trailing dot") << "name." << refused("name.", ends) << false;
    QTest::newRow("device name") << "nul"
                                 << refused("nul", QStringLiteral("“nul”是系统保留的设备名称，不能用作文件名称。"))
                                 << false;
    // Leading, trailing and ideographic spaces all fall under the plain bad-name message.
    QTest::newRow("leading space") << " lead" << BadName << false;
    QTest::newRow("trailing space") << "trail " << BadName << false;
    QTest::newRow("ideographic space") << "东城\u3000分店" << BadName << false;
}

void TestDataFiles::newDataFile()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(bool, closes);
    const QString existing = dataFolder() + QStringLiteral("/existing.mdb");
    // An empty existing.mdb makes the name "existing" taken, since the dialog adds the .mdb
    // extension to the typed name.
    QFile(existing).open(QIODevice::WriteOnly);
    const QStringList before = QDir(dataFolder()).entryList(QDir::Files);
    // Every data file anywhere under the program folder, so one made outside Data shows too.
    auto dataFiles = [this] {
        QStringList out;
        QDirIterator it(m_dir->path(), {QStringLiteral("*.mdb"), QStringLiteral("*.MDB")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next();
        out.sort();
        return out;
    };
    const QStringList filesBefore = dataFiles();
    TDataLinkFm *link = openDataLink();
    QVERIFY(link);

    // The dialog runs modally from 新建数据文件, as the user sees it.
    bool seen = false, focused = false, open = false;
    int result = -1;
    // The click on btnNew opens the dialog modally and does not return until it closes. This
    // zero-delay timer runs inside that modal loop and records its findings in locals. If no modal
    // TNewDataFm is active, it returns early and seen stays false, which fails the case.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<TNewDataFm *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = QTest::qWaitForWindowActive(dialog);
        dialog->edDataFile->setText(name);
        // Focus is put on OK first, so a refusal that moves focus back into the name box can be
        // seen.
        dialog->btnOk->setFocus();
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
        // The click gave the button the focus; a refusal puts it back in the box.
        focused = dialog->focusWidget() == dialog->edDataFile;
        open = dialog->isVisible();
        result = dialog->result();
        // A dialog still open after a refusal is rejected, so the outer click can return.
        if (open)
            dialog->reject();
    });
    QTest::mouseClick(link->btnNew, Qt::LeftButton);

    QVERIFY(seen);
    // Each row must produce exactly one message.
    QCOMPARE(m_messages->messages.size(), 1);
    QVERIFY2(m_messages->lastText().startsWith(message), qPrintable(m_messages->lastText()));
    QCOMPARE(result == QDialog::Accepted, closes);
    QCOMPARE(open, !closes);
    const QString target = dataFolder() + QLatin1Char('/') + name + QStringLiteral(".mdb");
    if (closes) {
        // The new file is a byte-for-byte copy of Blank.
        QCOMPARE(digest(target), digest(dataFolder() + QStringLiteral("/Blank")));
        // The new file does not become the working file.
        QCOMPARE(WorkingFile, m_working);
    } else {
        // A refused name leaves no new file in Data or anywhere under the test folder.
        QCOMPARE(QDir(dataFolder()).entryList(QDir::Files), before);
        QCOMPARE(dataFiles(), filesBefore);
        QVERIFY(focused);
    }
}

void TestDataFiles::newDataFileSaysWhenTheTemplateIsMissing()
{
    QFile::remove(dataFolder() + QStringLiteral("/Blank"));
    // Built and shown without a modal loop, so the click returns directly. The template is gone,
    // so the case expects one Error naming Blank, the dialog still visible, and no file created.
    TNewDataFm dialog(m_form);
    dialog.show();
    dialog.edDataFile->setText(QStringLiteral("Branch"));
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);

    QCOMPARE(m_messages->messages.size(), 1);
    QCOMPARE(m_messages->messages.first().icon, Messages::Icon::Error);
    QVERIFY(m_messages->lastText().startsWith(QStringLiteral("新建数据文件失败！")));
    QVERIFY2(m_messages->lastText().contains(QStringLiteral("Blank")), qPrintable(m_messages->lastText()));
    QVERIFY(dialog.isVisible());
    QVERIFY(!QFileInfo::exists(dataFolder() + QStringLiteral("/Branch.mdb")));
}

// ------------------------------------------------------------ switching files

void TestDataFiles::switchingFilesLogsInAndReenablesEveryCommand()
{
    const QString other = makeFile(QStringLiteral("Data/分店.mdb"), QStringLiteral("分店"));
    TDataLinkFm *link = openDataLink();
    QVERIFY(link);
    // The edit shows the current working file and is read-only. Only the browse button changes it.
    QCOMPARE(QDir::fromNativeSeparators(link->edDataLink->text()), m_working);
    QVERIFY(link->edDataLink->isReadOnly());

    m_dialogs->setNextFileName(other);
    QTest::mouseClick(link->btnDataLink, Qt::LeftButton);
    QCOMPARE(m_dialogs->requests.size(), 1);
    QCOMPARE(m_dialogs->lastCaption(), QStringLiteral("设置当前工作数据文件..."));
    // The browse dialog starts in the Data folder. Its answer fills the edit, and the tooltip
    // repeats the text.
    QCOMPARE(m_dialogs->requests.first().fileName, dataFolder());
    QCOMPARE(QDir::fromNativeSeparators(link->edDataLink->text()), other);
    QCOMPARE(link->edDataLink->toolTip(), link->edDataLink->text());

    // All commands are disabled first, so their re-enabling after OK can be observed.
    m_form->EnableAllCommands(false);
    QTest::mouseClick(link->btnOk, Qt::LeftButton);

    // A successful switch shows no message. It changes WorkingFile and the stored default, and the
    // data module then reads the new file's branch row.
    QVERIFY(m_messages->messages.isEmpty());
    QCOMPARE(WorkingFile, other);
    QCOMPARE(m_settings->ReadDefaultDb(), other);
    QVERIFY(m_dm->HasRows(Sql(QStringLiteral("SELECT 1 FROM TbBranch WHERE FDMC=?"), {QStringLiteral("分店")})));
    for (const char *name : {"atRentalManage", "atDataLink", "atData", "atBaseInfo", "aLog", "atSaleSearch"})
        QVERIFY2(command(name)->isEnabled(), name);
}

void TestDataFiles::cancelledLoginEndsTheProgramAndKeepsThePreviousDefault()
{
    const QString other = makeFile(QStringLiteral("other.mdb"), QStringLiteral("分店"));
    TDataLinkFm *link = openDataLink();
    QVERIFY(link);
    m_dialogs->setNextFileName(other);
    QTest::mouseClick(link->btnDataLink, Qt::LeftButton);
    // Makes the login after the switch fail.
    m_dm->hooks.login = [] { return false; };

    QTest::mouseClick(link->btnOk, Qt::LeftButton);

    // The exit question (somebody is still logged in to the previous file), then the end.
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("您确定要退出“Brelvanto”吗？")});
    QTRY_VERIFY(m_form.isNull());
    // The previous file stays the working file, the default and the file that is open.
    QCOMPARE(WorkingFile, m_working);
    QCOMPARE(m_settings->ReadDefaultDb(), m_working);
    QCOMPARE(m_dm->DbBase->path(), m_working);
}

void TestDataFiles::clerkOnTheNewFileHasTheAdministratorCommandsDisabled()
{
    const QString other = makeFile(QStringLiteral("clerk.mdb"), QStringLiteral("分店"));
    {
        Database db;
        db.open(other, DataPassword);
        // A clerk, user 2, with an empty password, added to the file to be switched to.
        db.execute(Sql(QStringLiteral("INSERT INTO TbUser (ID, YHXM, YHMM, SSFD) VALUES (2, 'clerk', '', '分店')")));
    }
    // The login hook signs in as user 2 and creates that user's default rights.
    m_dm->hooks.login = [] {
        setCurrentUser(2, QStringLiteral("clerk"), QString());
        CreateDefaultRights(2);
        return true;
    };
    TDataLinkFm *link = openDataLink();
    QVERIFY(link);
    m_dialogs->setNextFileName(other);
    QTest::mouseClick(link->btnDataLink, Qt::LeftButton);
    QTest::mouseClick(link->btnOk, Qt::LeftButton);

    QCOMPARE(WorkingFile, other);
    QCOMPARE(CurrentUser.Id, 2);
    // Administrator commands are disabled for the clerk, while password change and quit stay
    // enabled.
    for (const char *name : {"atDataLink", "atData", "atBaseInfo", "aLog"})
        QVERIFY2(!command(name)->isEnabled(), name);
    QVERIFY(command("atChgPwd")->isEnabled());
    QVERIFY(command("atQuit")->isEnabled());
}

void TestDataFiles::unopenableFileAtStartOpensTheDataLinkWindowOnly_data()
{
    // "missing" and "schema" are markers rather than bytes to write. Any other value is written to
    // the file as it is.
    QTest::addColumn<QByteArray>("content"); ///< "missing": no file at all
    QTest::addColumn<QString>("message");    ///< empty: no message
    QTest::newRow("missing") << QByteArray("missing") << QString();
    QTest::newRow("damaged") << QByteArray(8192, '\x5a') << QStringLiteral("不是本系统的数据文件");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("是一个空文件，不是本系统的数据文件。");
    QTest::newRow("other tables") << QByteArray("schema") << QStringLiteral("不是本程序能识别的数据文件");
}

void TestDataFiles::unopenableFileAtStartOpensTheDataLinkWindowOnly()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    // A new start whose recorded file is gone or cannot be opened.
    const QString bad = m_dir->filePath(QStringLiteral("bad.mdb"));
    // A proper data file with one table dropped and a version label the program does not know,
    // giving the unrecognised-file message.
    if (content == "schema") {
        makeBlankFile(bad);
        Database db;
        db.open(bad, DataPassword);
        db.execute(Sql("DROP TABLE TbFee"));
        db.execute(Sql("UPDATE TbVersion SET BBH='Build9.99'"));
    } else if (content != "missing") {
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The running form is deleted and the globals cleared, so the new TMainFm starts as a fresh
    // start from the written default.
    delete m_form.data();
    clearGlobals();
    m_settings->WriteDefaultDb(bad);
    m_form = new TMainFm;
    // The spy is connected before show, so the signal raised during start-up is not missed.
    QSignalSpy missing(m_form.data(), &TMainFm::workingFileMissing);
    m_form->show();
    QTRY_COMPARE(missing.count(), 1);

    // A missing file gives no message. Every other case gives one message naming both the reason
    // and the file.
    if (message.isEmpty()) {
        QVERIFY(m_messages->messages.isEmpty());
    } else {
        QCOMPARE(m_messages->messages.size(), 1);
        QVERIFY2(m_messages->lastText().contains(message), qPrintable(m_messages->lastText()));
        QVERIFY(m_messages->lastText().contains(bad));
    }
    auto *link = qobject_cast<TDataLinkFm *>(m_form->CurrentChild());
    QVERIFY(link);
    QCOMPARE(QDir::fromNativeSeparators(link->edDataLink->text()), bad);
    // Every command except atQuit is disabled.
    for (QAction *a : m_form->commands())
        QVERIFY2(!a->isEnabled() || a->objectName() == QLatin1String("atQuit"), qPrintable(a->objectName()));

    // Setting a file brings the commands back; it is the default of the next start.
    m_dialogs->setNextFileName(m_working);
    QTest::mouseClick(link->btnDataLink, Qt::LeftButton);
    QTest::mouseClick(link->btnOk, Qt::LeftButton);
    QCOMPARE(WorkingFile, m_working);
    QCOMPARE(m_settings->ReadDefaultDb(), m_working);
    QVERIFY(command("atRentalManage")->isEnabled());
    QVERIFY(command("atData")->isEnabled());
}

void TestDataFiles::missingChosenFileIsRefused()
{
    TDataLinkFm *link = openDataLink();
    QVERIFY(link);
    const QString gone = m_dir->filePath(QStringLiteral("gone.mdb"));
    m_dialogs->setNextFileName(gone);
    QTest::mouseClick(link->btnDataLink, Qt::LeftButton);
    QTest::mouseClick(link->btnOk, Qt::LeftButton);

    // A nonexistent choice gets one warning, and the previous working file stays open.
    QCOMPARE(m_messages->texts(), QStringList{Missing});
    QCOMPARE(m_messages->messages.first().icon, Messages::Icon::Warning);
    QCOMPARE(WorkingFile, m_working);
    QVERIFY(m_dm->DbBase->isOpen());
}

// ------------------------------------------------------------ backup

void TestDataFiles::backupIsAnEncryptedCopyOfTheOpenFile()
{
    addLogRows(m_working, 300);
    // A write still open on another connection is not part of the copy.
    Database other;
    other.open(m_working, DataPassword);
    other.execute(Sql("BEGIN"));
    other.execute(Sql("INSERT INTO TbBranch (FDMC) VALUES ('未提交')"));
    const QStringList committed = contentOf(m_working);
    const QString target = m_dir->filePath(QStringLiteral("备份/2026.mdb"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    TDataFm *maint = openDataMaint();
    QVERIFY(maint);
    m_dialogs->setNextFileName(target);

    QTest::mouseClick(maint->btnBackup, Qt::LeftButton);

    QCOMPARE(m_dialogs->lastCaption(), QStringLiteral("当前数据文件备份到..."));
    // The save dialog starts at the working file's path and asks before overwriting.
    QCOMPARE(m_dialogs->requests.first().fileName, m_working);
    QVERIFY(m_dialogs->requests.first().confirmOverwrite);
    QCOMPARE(m_messages->texts(), QStringList{BackupOk});
    // The pending insert is rolled back only after the backup, so the copy ran while it was open.
    // The copy must match the committed rows and lack that row.
    other.rollback();
    QCOMPARE(contentOf(target), committed);
    QVERIFY(!contentOf(target).join(QString()).contains(QStringLiteral("未提交")));
    QFile raw(target);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    // The copy does not begin with the plain SQLite header, and opening it with a wrong password
    // throws. Both show it is an encrypted copy.
    QVERIFY(!raw.read(16).startsWith("SQLite format 3"));
    QVERIFY_THROWS_EXCEPTION(EngineError, contentOf(target, QStringLiteral("wrong")));
    // No hidden ".name.part" file is left beside the target after success.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("备份/.2026.mdb.part"))));
    QVERIFY(maint->btnBackup->isEnabled());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TestDataFiles::longWorkShowsItsProgress()
{
    // More pages than one slice of the copy, and no wait before the bar.
    addLogRows(m_working, 6000);
    // 6000 rows make more pages than one slice of the copy. A zero delay shows the bar at once; it
    // is set back to 1000 afterwards.
    SlowWorkBar::ShowAfterMs = 0;
    TDataFm *maint = openDataMaint();
    QVERIFY(maint);
    QList<int> shown;
    bool buttonsOff = true;
    QTimer probe;
    // A zero-interval timer fires whenever the event loop runs during the copy. It records the
    // bar's value while the bar is visible and whether both buttons stayed disabled.
    connect(&probe, &QTimer::timeout, this, [&] {
        if (!maint->pbWork->isVisible())
            return;
        shown << maint->pbWork->value();
        buttonsOff = buttonsOff && !maint->btnBackup->isEnabled() && !maint->btnRestore->isEnabled();
    });
    probe.start(0);
    m_dialogs->setNextFileName(m_dir->filePath(QStringLiteral("long.mdb")));

    QTest::mouseClick(maint->btnBackup, Qt::LeftButton);

    probe.stop();
    SlowWorkBar::ShowAfterMs = 1000;
    QCOMPARE(m_messages->texts(), QStringList{BackupOk});
    QVERIFY(!shown.isEmpty());
    QVERIFY(buttonsOff);
    // The values never decrease and lie above 0 and at most 100. Afterwards the bar is hidden and
    // backup is enabled again.
    QVERIFY(std::is_sorted(shown.begin(), shown.end()));
    QVERIFY(shown.first() > 0 && shown.last() <= 100);
    QVERIFY(!maint->pbWork->isVisible());
    QVERIFY(maint->btnBackup->isEnabled());
}

void TestDataFiles::failedBackupSaysWhereAndWhy_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << "没有/copy.mdb"
                                    << "不存在";
    QTest::newRow("the working file itself") << "办公.mdb"
                                             << "当前工作数据文件本身";
    // The empty reason means only the "原因：" label is checked for a folder standing at the target
    // name.
    QTest::newRow("a folder of that name") << "taken.mdb"
                                           << "";
}

void TestDataFiles::failedBackupSaysWhereAndWhy()
{
    QFETCH(QString, target);
    QFETCH(QString, reason);
    // A non-empty folder cannot be replaced by the copy.
    QDir().mkpath(m_dir->filePath(QStringLiteral("taken.mdb/inner")));
    const QByteArray before = digest(m_working);
    TDataFm *maint = openDataMaint();
    QVERIFY(maint);
    const QString path = m_dir->filePath(target);
    m_dialogs->setNextFileName(path);

    QTest::mouseClick(maint->btnBackup, Qt::LeftButton);

    QCOMPARE(m_messages->messages.size(), 1);
    QCOMPARE(m_messages->messages.first().icon, Messages::Icon::Error);
    const QString text = m_messages->lastText();
    QVERIFY2(text.startsWith(QStringLiteral("数据文件备份失败！")), qPrintable(text));
    // The error names the chosen path and gives a reason. The working file is unchanged, and no
    // .part file is left.
    QVERIFY2(text.contains(path), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("原因：")) && text.contains(reason), qPrintable(text));
    QCOMPARE(digest(m_working), before);
    QVERIFY(QDir(m_dir->path()).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden).isEmpty());
}

// ------------------------------------------------------------ restore

void TestDataFiles::restoreRefusesWhatItCannotUse_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("shown");
    QTest::newRow("not a data file") << "text"
                                     << "不能恢复这个文件";
    QTest::newRow("another password") << "key"
                                      << "密码不正确";
    QTest::newRow("a build this program does not know") << "build"
                                                        << "Build9.99";
    QTest::newRow("no version row") << "noversion"
                                    << "没有版本记录";
    QTest::newRow("the working file itself") << "working"
                                             << "是当前工作数据文件";
    QTest::newRow("a file already beside the working file") << "here"
                                                            << "不需要恢复";
}

void TestDataFiles::restoreRefusesWhatItCannotUse()
{
    QFETCH(QString, kind);
    QFETCH(QString, shown);
    const QString source = m_dir->filePath(QStringLiteral("备份/restore.mdb"));
    QDir().mkpath(QFileInfo(source).absolutePath());
    // text writes 4096 'x' bytes. key makes a blank file with another password. build and
    // noversion change or delete the version row. working creates no source and picks the working
    // file. here picks a file already in the test folder.
    if (kind == QLatin1String("text")) {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    } else if (kind == QLatin1String("key")) {
        makeBlankFile(source, QStringLiteral("another"));
    } else if (kind != QLatin1String("working")) {
        makeBlankFile(source);
        Database db;
        db.open(source, DataPassword);
        db.execute(
            Sql(kind == QLatin1String("build") ? "UPDATE TbVersion SET BBH='Build9.99'" : "DELETE FROM TbVersion"));
    }
    const QString here = m_dir->filePath(QStringLiteral("在这里.mdb"));
    if (kind == QLatin1String("here"))
        makeBlankFile(here);
    const QString chosen = kind == QLatin1String("working") ? m_working : kind == QLatin1String("here") ? here : source;
    const QByteArray before = digest(m_working);
    const QByteArray hereBefore = digest(here);
    TDataFm *maint = openDataMaint();
    QVERIFY(maint);
    m_dialogs->setNextFileName(chosen);

    QTest::mouseClick(maint->btnRestore, Qt::LeftButton);

    QCOMPARE(m_dialogs->lastCaption(), QStringLiteral("恢复数据文件..."));
    QCOMPARE(m_messages->messages.size(), 1);
    QVERIFY2(m_messages->lastText().contains(shown), qPrintable(m_messages->lastText()));
    // Restore places a file in the test folder under its own name, as restoreAsksBeforeOverwriting
    // shows. A refused restore must leave no restore.mdb there and change neither the working file
    // nor the here file.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("restore.mdb"))));
    QCOMPARE(digest(m_working), before);
    QCOMPARE(digest(here), hereBefore);
}

void TestDataFiles::restoreAsksBeforeOverwriting_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("yes");
    // exists: a file of the same name is already in the test folder. yes: the answer to the
    // overwrite question. With a free name there is no question and the success message is
    // expected.
    QTest::newRow("free name") << false << true;
    QTest::newRow("existing file, yes") << true << true;
    QTest::newRow("existing file, no") << true << false;
}

void TestDataFiles::restoreAsksBeforeOverwriting()
{
    QFETCH(bool, exists);
    QFETCH(bool, yes);
    // The source's distinct branch name lets contentOf tell which version the target holds.
    const QString source = makeFile(QStringLiteral("备份/分店.mdb"), QStringLiteral("备份的分店"));
    const QString target = m_dir->filePath(QStringLiteral("分店.mdb"));
    if (exists)
        makeFile(QStringLiteral("分店.mdb"), QStringLiteral("现在的分店"));
    const QByteArray before = digest(target);
    TDataFm *maint = openDataMaint();
    QVERIFY(maint);
    m_dialogs->setNextFileName(source);
    if (exists)
        m_messages->setNextAnswer(yes ? Messages::Answer::Yes : Messages::Answer::No);

    QTest::mouseClick(maint->btnRestore, Qt::LeftButton);

    QStringList expected;
    if (exists)
        expected << QStringLiteral("“%1”已存在，是否覆盖？").arg(QDir::toNativeSeparators(target));
    if (yes)
        expected << RestoreOk;
    QCOMPARE(m_messages->texts(), expected);
    // On yes the target holds the source's rows. On no its bytes are untouched.
    if (yes)
        QCOMPARE(contentOf(target), contentOf(source));
    else
        QCOMPARE(digest(target), before);
    // The restored file is not the working file until it is chosen.
    QCOMPARE(WorkingFile, m_working);
}

void TestDataFiles::targetAnotherProgramHasOpenIsRefused_data()
{
    QTest::addColumn<bool>("restore");
    QTest::newRow("backup") << false;
    QTest::newRow("restore") << true;
}

void TestDataFiles::targetAnotherProgramHasOpenIsRefused()
{
    QFETCH(bool, restore);
    const QString source = makeFile(QStringLiteral("备份/分店.mdb"), QStringLiteral("备份的分店"));
    const QString target = makeFile(QStringLiteral("分店.mdb"), QStringLiteral("现在的分店"));
    // Another copy of the program works in the file: the engine holds its
    // shared use of it, and its saves go on.
    Database other;
    other.open(target, DataPassword);
    other.execute(Sql("INSERT INTO TbBranch (FDMC) VALUES ('另一个程序存的')"));
    const QByteArray before = digest(target);
    TDataFm *maint = openDataMaint();
    QVERIFY(maint);
    // Used for the refused try and for the retry after close. Restore answers the dialog with the
    // source, backup with the target.
    auto run = [&] {
        m_dialogs->setNextFileName(restore ? source : target);
        QTest::mouseClick(restore ? maint->btnRestore : maint->btnBackup, Qt::LeftButton);
    };

    run();

    // Refused before any question, and nothing written.
    QCOMPARE(m_messages->messages.size(), 1);
    const QString text = m_messages->lastText();
    QVERIFY2(text.contains(
                 QStringLiteral("数据文件“%1”正在被其他程序使用，不能%2到这个文件。")
                     .arg(QDir::toNativeSeparators(target), restore ? QStringLiteral("恢复") : QStringLiteral("备份"))),
             qPrintable(text));
    QCOMPARE(digest(target), before);
    // The pattern ends in "*" so that any leftover part-file suffix is caught.
    QVERIFY(QDir(m_dir->path()).entryList({QStringLiteral(".*.part*")}, QDir::Files | QDir::Hidden).isEmpty());
    // The other connection can still save after the refusal, and both of its rows are there.
    other.execute(Sql("INSERT INTO TbBranch (FDMC) VALUES ('之后又存的')"));
    const QString rows = contentOf(target).join(QLatin1Char('\n'));
    QVERIFY(rows.contains(QStringLiteral("另一个程序存的")) && rows.contains(QStringLiteral("之后又存的")));

    // Once the other program has closed it, it is replaced.
    other.close();
    m_messages->clear();
    // The target exists, so restore needs a Yes answer on the retry. The target then matches the
    // source or the working file.
    if (restore)
        m_messages->setNextAnswer(Messages::Answer::Yes);
    run();
    QCOMPARE(m_messages->lastText(), restore ? RestoreOk : BackupOk);
    QCOMPARE(contentOf(target), contentOf(restore ? source : m_working));
}

// ------------------------------------------------------------ compaction

void TestDataFiles::compactionRatioText()
{
    // 654321 of 1000000 gives 0.6543, kept to four places. The text shows two decimals as a
    // percentage: 65.43, 100.00 for a ratio of 1, and 5.00 for 0.05. A refused outcome gives the
    // failure text instead.
    QCOMPARE(compactRatio(1000000, 654321), 0.6543);
    QCOMPARE(compactRatioText(compactRatio(1000000, 654321)), QStringLiteral("65.43"));
    QCOMPARE(TCompactDbFm::resultText(compactRatio(1000000, 654321)),
             QStringLiteral("数据文件整理完成！目前数据文件大小为整理前的 65.43％"));
    QCOMPARE(TCompactDbFm::resultText(1), QStringLiteral("数据文件整理完成！目前数据文件大小为整理前的 100.00％"));
    QCOMPARE(compactRatioText(0.05), QStringLiteral("5.00"));
    QCOMPARE(TCompactDbFm::resultText(Outcome::refused({})), QStringLiteral("数据文件整理失败！"));
}

void TestDataFiles::compactionReportsTheSizeLeft()
{
    // Adding 600 rows and deleting them leaves free pages. Compaction must shrink the file, report
    // the size ratio and leave the rows unchanged.
    addLogRows(m_working, 600);
    m_dm->ExecSql(Sql("DELETE FROM TbLog"));
    const qint64 before = TDM::FileSizeOf(m_working);
    const QStringList content = contentOf(m_working);
    TDataFm *maint = openDataMaint();
    QVERIFY(maint);
    TCompactDbFm dialog(maint);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("整理数据文件"));

    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);

    const qint64 after = TDM::FileSizeOf(m_working);
    QVERIFY(after < before);
    QCOMPARE(m_messages->texts(), QStringList{TCompactDbFm::resultText(compactRatio(before, after))});
    QVERIFY(dialog.btnOk->isEnabled());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(contentOf(m_working), content);
}

void TestDataFiles::compactionRefusedWhileAnotherProgramHasTheFile()
{
    TDataFm *maint = openDataMaint();
    QVERIFY(maint);
    Database other;
    // Another connection holds the file, and the data module closes its own, so only the other
    // program has it open.
    other.open(m_working, DataPassword);
    m_dm->DbBase->close();
    const QByteArray before = digest(m_working);
    TCompactDbFm dialog(maint);
    dialog.show();

    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);

    QCOMPARE(m_messages->messages.size(), 1);
    QVERIFY2(m_messages->lastText().contains(QStringLiteral("正被其他程序使用，不能整理")),
             qPrintable(m_messages->lastText()));
    // Refused with the file untouched and no Tmp_mdb.mdb left behind. The same dialog succeeds
    // once the other connection closes.
    QCOMPARE(digest(m_working), before);
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("Tmp_mdb.mdb"))));
    // Once the other program has let go, it works.
    other.close();
    m_messages->clear();
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    QVERIFY2(m_messages->lastText().startsWith(QStringLiteral("数据文件整理完成！")),
             qPrintable(m_messages->lastText()));
}

// ------------------------------------------------------------ integrity

void TestDataFiles::integrityCheck_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::newRow("sound") << false;
    QTest::newRow("damaged copy") << true;
}

void TestDataFiles::integrityCheck()
{
    QFETCH(bool, damaged);
    const QString copy = m_dir->filePath(QStringLiteral("copy.mdb"));
    makeBlankFile(copy);
    // 800 log rows, so the middle of the file lies inside log pages.
    addLogRows(copy, 800);
    if (damaged) {
        // Some bytes of a page in the middle of the log table: the file still opens.
        QFile f(copy);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Writes 64 bytes 100 bytes past the middle of the file.
        f.seek(f.size() / 2 + 100);
        f.write(QByteArray(64, '\x5a'));
    }
    // The data module and WorkingFile are pointed at the copy, so the check runs on it.
    m_dm->DbBase->open(copy, DataPassword);
    WorkingFile = copy;
    TDataFm *maint = openDataMaint();
    QVERIFY(maint);

    QTest::mouseClick(maint->btnCheck, Qt::LeftButton);

    QCOMPARE(m_messages->messages.size(), 1);
    const QString text = m_messages->lastText();
    // Damage gives one Error starting with the damaged-file text. A sound file gives the exact
    // no-problems text.
    if (damaged) {
        QCOMPARE(m_messages->messages.first().icon, Messages::Icon::Error);
        QVERIFY2(text.startsWith(QStringLiteral("数据文件已损坏！")), qPrintable(text));
    } else {
        QCOMPARE(text, QStringLiteral("数据文件检查完毕，没有发现问题。"));
    }
    QVERIFY(maint->btnCheck->isEnabled());
}

void TestDataFiles::screenshots()
{
    TDataLinkFm *link = openDataLink();
    QVERIFY(link);
    checkFitsCommonScreens(link, QStringLiteral("datalink"));
    TDataFm *maint = openDataMaint();
    QVERIFY(maint);
    checkFitsCommonScreens(maint, QStringLiteral("data"));
    // When the environment variable is set, each dialog's image is saved under that name with
    // "-objectName" inserted before ".png". When it is unset, the dialogs are only shown and
    // waited for.
    const QString out = qEnvironmentVariable("BRELVANTO_SCREENSHOT");
    TNewDataFm dialog(m_form);
    TCompactDbFm compact(m_form);
    for (QDialog *d : {static_cast<QDialog *>(&dialog), static_cast<QDialog *>(&compact)}) {
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        if (!out.isEmpty())
            QVERIFY(d->grab().save(QString(out).replace(QLatin1String(".png"),
                                                        QLatin1Char('-') + d->objectName() + QStringLiteral(".png"))));
    }
}

QTEST_MAIN(TestDataFiles)
#include "TestDataFiles.moc"
