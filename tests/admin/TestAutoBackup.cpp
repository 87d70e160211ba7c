/*
 * Tests the automatic backups of the working data file. It covers the keeping of daily and weekly
 * copies by writeAutoBackup and autoBackupsOf, the background copy at the first start of a day,
 * the warning given at the next login after a failed copy, the copy made on closing, and the data
 * page's backup settings, list and restore. Each test runs on a main window that init starts
 * through the fixture, with file dialogs caught by a recorder. A restart is played by deleting the
 * window, calling clearGlobals and building a new TMainFm in that order, so the new window reads
 * the settings afresh. Copy names join the source's base name, 自动备份 and a Stamp-formatted time,
 * and end in .mdb.
 */
#include "admin/DataForm.h"
#include "datastore/AutoBackup.h"
#include "shell/AutoBackupRunner.h"
#include "support/FileDialogRecorder.h"
#include "support/MainWindowFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <optional>

using namespace brel;
using namespace brel::test;

namespace {

// The time part of every copy name. QDateTime::fromString also uses it to turn a test row's stamp
// into the time given to writeAutoBackup.
const QString Stamp = QStringLiteral("yyyyMMdd-HHmmss");

// Opens the file with the given password and returns the branch names in ID order, which shows
// what a copy holds. The first-start test expects a wrong password to end in an EngineError.
QStringList branchesOf(const QString &path, const QString &password = DataPassword)
{
    Database db;
    db.open(path, password);
    QStringList out;
    auto st = db.prepare(Sql("SELECT FDMC FROM TbBranch ORDER BY ID"));
    while (st->step())
        out << st->value(0).toString();
    return out;
}

// Setting::BackupDay holds an ISO date, so the tests compare it with this string.
QString today()
{
    return QDate::currentDate().toString(Qt::ISODate);
}

} // namespace

class TestAutoBackup : public QObject, public MainWindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void keepsDailyAndWeeklyCopiesAndNothingElse_data();
    void keepsDailyAndWeeklyCopiesAndNothingElse();
    void firstStartOfTheDayCopiesInTheBackground();
    void failedCopyIsSaidAtTheNextLogin_data();
    void failedCopyIsSaidAtTheNextLogin();
    void copyAtExitWhenChosen_data();
    void copyAtExitWhenChosen();
    void dataPageStoresTheBackupSettings();
    void dataPageListsTheCopiesNewestFirstAndRestoresOne();

private:
    // This is the default backup folder. The data page falls back to it when its folder box is
    // left blank.
    QString backupFolder() const { return m_dir->filePath(QStringLiteral("Data/Backup")); }
    // Lists every file, hidden ones too, by name in reverse order. With stamped names from one
    // source, that puts the newest copy first. It does not filter by name, so any stray file in
    // the folder counts.
    QStringList copiesIn(const QString &folder) const;
    /// A new start of the program on the same settings, as a user starts it again.
    void restart();

    // Created after the main window starts and reset before it stops, so each test begins with no
    // recorded dialog requests.
    std::unique_ptr<FileDialogRecorder> m_dialogs;
};

void TestAutoBackup::init()
{
    startMainWindow();
    m_dialogs = std::make_unique<FileDialogRecorder>();
}

void TestAutoBackup::cleanup()
{
    m_dialogs.reset();
    stopMainWindow();
}

QStringList TestAutoBackup::copiesIn(const QString &folder) const
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::Reversed);
}

void TestAutoBackup::restart()
{
    // The old window must be gone before clearGlobals and before the new window reads the
    // settings. Otherwise two windows would share the same state.
    delete m_form.data();
    clearGlobals();
    m_form = new TMainFm;
    QSignalSpy opened(m_form.data(), &TMainFm::workingFileOpened);
    m_form->show();
    // QTRY_COMPARE keeps the event loop running until the login has opened the working file, so
    // the checks after restart() see the state that follows a login.
    QTRY_COMPARE(opened.count(), 1);
}

// ------------------------------------------------------------ retention

void TestAutoBackup::keepsDailyAndWeeklyCopiesAndNothingElse_data()
{
    // Each row gives the stamps written, in order; the numbers of daily and weekly copies to keep;
    // and the stamps expected to remain, newest first.
    QTest::addColumn<QStringList>("written"); ///< stamps, in the order the copies are made
    QTest::addColumn<int>("daily");
    QTest::addColumn<int>("weekly");
    QTest::addColumn<QStringList>("kept"); ///< stamps, newest first
    QTest::newRow("fewer than kept") << QStringList{"20260601-080000", "20260602-080000"} << 7 << 4
                                     << QStringList{"20260602-080000", "20260601-080000"};
    // Two copies share a day, so the earlier one on that day is dropped, leaving two.
    QTest::newRow("the newest copy of a day") << QStringList{"20260601-080000", "20260601-180000", "20260602-080000"}
                                              << 7 << 4 << QStringList{"20260602-080000", "20260601-180000"};
    // Thirty stamps, one per day at the same hour, with the day zero-padded to two digits.
    QStringList month;
    for (int day = 1; day <= 30; ++day)
        month << QStringLiteral("202605%1-080000").arg(day, 2, 10, QLatin1Char('0'));
    // 05-24 is a Sunday: the weeks before it end on 05-23, 05-17, 05-10, 05-03.
    QTest::newRow("a month: seven days, then four weeks")
        << month << 7 << 4 << QStringList{"20260530-080000", "20260529-080000", "20260528-080000", "20260527-080000",
                                          "20260526-080000", "20260525-080000", "20260524-080000", "20260523-080000",
                                          "20260517-080000", "20260510-080000", "20260503-080000"};
    // Keeping 3 daily copies and 0 weekly ones leaves only the last three of the first ten stamps.
    QTest::newRow("no weekly copies") << month.mid(0, 10) << 3 << 0
                                      << QStringList{"20260510-080000", "20260509-080000", "20260508-080000"};
    // Three stamps a week apart, then one on the next day. Keeping 2 daily copies keeps the two
    // newest days that have a copy, so the week-long gaps use up no daily slot. Keeping 1 weekly
    // copy then adds the copy from the week before.
    QTest::newRow("days without a start count for nothing")
        << QStringList{"20260302-080000", "20260309-080000", "20260316-080000", "20260317-080000"} << 2 << 1
        << QStringList{"20260317-080000", "20260316-080000", "20260309-080000"};
    // 2025-12-29 and 2026-01-01 fall in ISO week 1 of 2026.
    QTest::newRow("a week across the new year") << QStringList{"20251229-080000", "20260101-080000", "20260105-080000"}
                                                << 1 << 2 << QStringList{"20260105-080000", "20260101-080000"};
    // The second copy in the same second gets the suffix -2 instead of replacing the first. Both
    // fall on one day, so only the newer, suffixed copy is kept.
    QTest::newRow("two copies in one second")
        << QStringList{"20260601-080000", "20260601-080000"} << 2 << 0 << QStringList{"20260601-080000-2"};
}

void TestAutoBackup::keepsDailyAndWeeklyCopiesAndNothingElse()
{
    QFETCH(QStringList, written);
    QFETCH(int, daily);
    QFETCH(int, weekly);
    QFETCH(QStringList, kept);
    // Each row writes into its own fresh folder under the test directory.
    const QString folder = m_dir->filePath(QStringLiteral("U盘"));
    QVERIFY(QDir().mkpath(folder));
    // What the program did not write stays, even under a name like its own.
    const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere.mdb"));
    // A file outside the folder, used as the target of a symbolic link below.
    makeBlankFile(elsewhere);
    // Names that resemble copies but differ in one point: the extension, the source's base name,
    // month 13, the 自动备份 marker left out, a trailing .bak, no pattern at all, and a hidden partial
    // file of another source. The last name becomes a link.
    const QStringList foreign = {"办公-自动备份-20200101-080000.txt",
                                 "分店-自动备份-20200101-080000.mdb",
                                 "办公-自动备份-20201301-080000.mdb",
                                 "办公-20200101-080000.mdb",
                                 "办公-自动备份-20200101-080000.mdb.bak",
                                 "备份说明.txt",
                                 "Tmp_mdb.mdb",
                                 ".分店-自动备份-20200101-080000.mdb.part",
                                 "办公-自动备份-20200102-080000.mdb"};
    // All names but the last are written as plain files holding their own name. The size check
    // below then shows that none was cut short or replaced.
    const QStringList plainFiles = foreign.mid(0, foreign.size() - 1);
    for (const QString &name : plainFiles) {
        QFile f(QDir(folder).filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(name.toUtf8());
    }
    // The link and its target must both outlive the pruning of old copies.
    QVERIFY(QFile::link(elsewhere, QDir(folder).filePath(foreign.last())));
    // A directory under a copy-like name, which must also be left alone.
    QVERIFY(QDir().mkpath(QDir(folder).filePath(QStringLiteral("办公-自动备份-20200103-080000.mdb"))));
    // A copy of ours cut short is cleared away before the next one.
    const QString cutShort = QDir(folder).filePath(QStringLiteral(".办公-自动备份-20200104-080000.mdb.part"));
    // Opening the file WriteOnly creates it empty: a hidden partial copy named like the working
    // file's own copies.
    QVERIFY(QFile(cutShort).open(QIODevice::WriteOnly));

    // Writes one copy per stamp, oldest first, each time with the row's keep counts.
    for (const QString &stamp : written) {
        const Result<QString> copy =
            writeAutoBackup(WorkingFile, folder, {daily, weekly}, QDateTime::fromString(stamp, Stamp), {});
        // On failure, the Result's message is shown with the test failure.
        QVERIFY2(copy, qPrintable(copy.message()));
    }

    QStringList expected;
    for (const QString &stamp : kept)
        expected << QStringLiteral("办公-自动备份-%1.mdb").arg(stamp);
    QStringList ours;
    // Only files that autoBackupsOf recognises as copies of WorkingFile are compared. They are
    // expected newest first.
    for (const StampedCopy &copy : autoBackupsOf(folder, WorkingFile))
        ours << QFileInfo(copy.path).fileName();
    QCOMPARE(ours, expected);
    for (const QString &name : plainFiles)
        QCOMPARE(QFile(QDir(folder).filePath(name)).size(), qint64(name.toUtf8().size()));
    QVERIFY(QFileInfo(QDir(folder).filePath(foreign.last())).isSymLink());
    QVERIFY(QFileInfo(elsewhere).isFile());
    QVERIFY(QFileInfo(QDir(folder).filePath(QStringLiteral("办公-自动备份-20200103-080000.mdb"))).isDir());
    QVERIFY(!QFileInfo::exists(cutShort));
    // Only the other source's hidden partial file remains, so the cleanup of partial files is
    // limited to the working file's own.
    QCOMPARE(QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral(".分店-自动备份-20200101-080000.mdb.part")});
}

// ------------------------------------------------------------ the day's copy

void TestAutoBackup::firstStartOfTheDayCopiesInTheBackground()
{
    // A backup day of yesterday makes the next start the first one today.
    m_settings->setValue(Setting::BackupDay, QDate::currentDate().addDays(-1).toString(Qt::ISODate));
    // Another program's write that is not committed is not part of the copy.
    Database other;
    // A second connection commits one row, takes a snapshot of the branches, and then leaves an
    // insert open in a transaction. The copy must equal the snapshot.
    other.open(WorkingFile, DataPassword);
    other.execute(Sql("INSERT INTO TbBranch (FDMC) VALUES ('已提交')"));
    const QStringList committed = branchesOf(WorkingFile);
    other.execute(Sql("BEGIN"));
    other.execute(Sql("INSERT INTO TbBranch (FDMC) VALUES ('未提交')"));

    delete m_form.data();
    clearGlobals();
    m_form = new TMainFm;
    // The spy is attached before show(), because the copy starts during the login.
    QSignalSpy ended(m_form->autoBackups(), &AutoBackupRunner::finished);
    bool copyingAtLogin = false;
    // Records whether the runner is still working when the login opens the working file. That
    // shows the copy runs beside the login and does not block it.
    connect(m_form.data(), &TMainFm::workingFileOpened, this,
            [&] { copyingAtLogin = m_form->autoBackups()->isRunning(); });
    m_form->show();
    // Waits up to 20 seconds for the copy to end.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
    // The rollback comes only after the copy, so the open transaction is in place for the whole
    // copy.
    other.rollback();

    // The login went on while the copy was written.
    QVERIFY(copyingAtLogin);
    // The finished signal's second argument tells whether the copy succeeded. The first argument
    // is the text also shown in lbBackup.
    QCOMPARE(ended.first().at(1).toBool(), true);
    const QStringList copies = copiesIn(backupFolder());
    QCOMPARE(copies.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^办公-自动备份-%1-\\d{6}\\.mdb$")
                                    .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))))
                 .match(copies.first())
                 .hasMatch(),
             qPrintable(copies.first()));
    const QString copy = QDir(backupFolder()).filePath(copies.first());
    QCOMPARE(branchesOf(copy), committed);
    QFile raw(copy);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    // The copy must not begin with the plain SQLite header, and a wrong password must fail to open
    // it.
    QVERIFY(!raw.read(16).startsWith("SQLite format 3"));
    QVERIFY_THROWS_EXCEPTION(EngineError, branchesOf(copy, QStringLiteral("wrong")));
    // A successful copy moves the backup day to today, which stops a second copy the same day.
    QCOMPARE(m_settings->value(Setting::BackupDay).toString(), today());
    auto *note = m_form->findChild<QLabel *>(QStringLiteral("lbBackup"));
    QVERIFY(note);
    QVERIFY2(note->text().startsWith(QStringLiteral("自动备份完成")), qPrintable(note->text()));
    QVERIFY(!m_form->findChild<QProgressBar *>(QStringLiteral("pbBackup"))->isVisible());
    // A success shows only the status label and no message box.
    QVERIFY(m_messages->messages.isEmpty());

    // Another start on the same day makes no second copy.
    restart();
    QVERIFY(!m_form->autoBackups()->isRunning());
    QCOMPARE(copiesIn(backupFolder()), copies);
}

void TestAutoBackup::failedCopyIsSaidAtTheNextLogin_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("reason");
    // reason is a text the failure message must contain. An empty reason checks only the message's
    // opening words.
    QTest::newRow("chosen folder missing") << "folder"
                                           << "不存在";
    QTest::newRow("another program in the middle of a write") << "writer"
                                                              << "";
}

void TestAutoBackup::failedCopyIsSaidAtTheNextLogin()
{
    QFETCH(QString, cause);
    QFETCH(QString, reason);
    // This folder is not created yet, so in the "folder" case the copy has nowhere to go.
    const QString usb = m_dir->filePath(QStringLiteral("U盘/备份"));
    std::optional<Database> writer;
    if (cause == QLatin1String("folder")) {
        m_settings->setValue(Setting::BackupFolder, usb);
    } else {
        // A commit under way: nobody may read the file until it ends.
        writer.emplace();
        writer->open(WorkingFile, DataPassword);
        // An exclusive transaction keeps readers out until it ends, so the copy cannot read the
        // file.
        writer->execute(Sql("BEGIN EXCLUSIVE"));
        writer->execute(Sql("INSERT INTO TbBranch (FDMC) VALUES ('写到一半')"));
    }
    m_settings->setValue(Setting::BackupDay, QDate::currentDate().addDays(-1).toString(Qt::ISODate));
    QSignalSpy ended(m_form->autoBackups(), &AutoBackupRunner::finished);
    // Called directly on the running window. The backup day of yesterday makes it due, so it must
    // start.
    QVERIFY(m_form->autoBackups()->startIfDue(WorkingFile));
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);

    QCOMPARE(ended.first().at(1).toBool(), false);
    const QString text = ended.first().at(0).toString();
    QVERIFY2(text.startsWith(QStringLiteral("自动备份没有完成")) && text.contains(reason), qPrintable(text));
    QCOMPARE(m_form->findChild<QLabel *>(QStringLiteral("lbBackup"))->text(), text);
    // A failed copy leaves the backup day as it was, so the next start tries again.
    QVERIFY(m_settings->value(Setting::BackupDay).toString() != today());
    QVERIFY(copiesIn(backupFolder()).isEmpty());
    QVERIFY(copiesIn(usb).isEmpty());
    // The failure shows only in the label at this point. The message box comes at the next login.
    QVERIFY(m_messages->messages.isEmpty());

    // Once the cause is gone, the next start says what happened and copies.
    if (writer)
        writer->rollback();
    // Resetting the optional closes the blocking connection before the next start.
    writer.reset();
    // Made in both cases; for the "writer" case the copy still goes to the default folder.
    QVERIFY(QDir().mkpath(usb));
    // Built by hand rather than through restart(), because the spy must be attached before show().
    delete m_form.data();
    clearGlobals();
    m_form = new TMainFm;
    QSignalSpy again(m_form->autoBackups(), &AutoBackupRunner::finished);
    m_form->show();
    QTRY_COMPARE_WITH_TIMEOUT(again.count(), 1, 20000);
    QCOMPARE(again.first().at(1).toBool(), true);
    // The earlier failure text is shown once, as a warning, when the copy is made again.
    QCOMPARE(m_messages->texts(), QStringList{text});
    QCOMPARE(m_messages->messages.first().icon, Messages::Icon::Warning);
    QCOMPARE(m_settings->value(Setting::BackupDay).toString(), today());
    const QString folder = cause == QLatin1String("folder") ? usb : backupFolder();
    QCOMPARE(copiesIn(folder).size(), 1);
    // The row from the transaction that was rolled back must not be in the new copy.
    QVERIFY(!branchesOf(QDir(folder).filePath(copiesIn(folder).first())).contains(QStringLiteral("写到一半")));

    // It is said once.
    m_messages->clear();
    restart();
    QVERIFY(m_messages->messages.isEmpty());
}

// ------------------------------------------------------------ at exit

void TestAutoBackup::copyAtExitWhenChosen_data()
{
    QTest::addColumn<bool>("atExit");
    QTest::newRow("chosen") << true;
    QTest::newRow("not chosen") << false;
}

void TestAutoBackup::copyAtExitWhenChosen()
{
    QFETCH(bool, atExit);
    // The row is written just before closing, so a copy made at exit must hold it.
    m_settings->setValue(Setting::BackupAtExit, atExit);
    m_dm->DbBase->execute(Sql("INSERT INTO TbBranch (FDMC) VALUES ('下班前')"));

    // Closing returns true once the quit question is answered.
    QVERIFY(m_form->close());

    const QStringList copies = copiesIn(backupFolder());
    QCOMPARE(copies.size(), atExit ? 1 : 0);
    if (atExit)
        QVERIFY(branchesOf(QDir(backupFolder()).filePath(copies.first())).contains(QStringLiteral("下班前")));
    // The copy at exit is no start of a day.
    QCOMPARE(m_settings->value(Setting::BackupDay).toString(), today());
    // Apart from the quit question, closing with or without a copy shows no message.
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("您确定要退出“Brelvanto”吗？")});
}

// ------------------------------------------------------------ the data page

void TestAutoBackup::dataPageStoresTheBackupSettings()
{
    // Opens the data page; the settings start at the defaults checked below.
    command("atData")->trigger();
    auto *page = qobject_cast<TDataFm *>(m_form->CurrentChild());
    QVERIFY(page);
    // The box shows the path with native separators, so it is converted back before comparing.
    QCOMPARE(QDir::fromNativeSeparators(page->edBackupFolder->text()), backupFolder());
    QCOMPARE(page->seBackupDaily->value(), 7);
    QCOMPARE(page->seBackupWeekly->value(), 4);
    QVERIFY(!page->cbBackupAtExit->isChecked());
    // Each box must have a label whose buddy it is.
    for (QWidget *box : {static_cast<QWidget *>(page->edBackupFolder), static_cast<QWidget *>(page->seBackupDaily),
                         static_cast<QWidget *>(page->seBackupWeekly), static_cast<QWidget *>(page->twBackups)}) {
        bool labelled = false;
        for (QLabel *label : page->findChildren<QLabel *>())
            labelled = labelled || label->buddy() == box;
        QVERIFY2(labelled, qPrintable(box->objectName()));
    }

    const QString usb = m_dir->filePath(QStringLiteral("U盘"));
    QVERIFY(QDir().mkpath(usb));
    // Queues the recorder's answer, then clicks the button that asks for a folder.
    m_dialogs->setNextFileName(usb);
    QTest::mouseClick(page->btnBackupFolder, Qt::LeftButton);
    page->seBackupDaily->setValue(10);
    page->seBackupWeekly->setValue(0);
    page->cbBackupAtExit->setChecked(true);

    // Each change takes effect at once, with no confirming step: both the settings and
    // AutoBackupRunner already return the new values.
    QCOMPARE(m_dialogs->requests.first().kind, FileDialogs::Kind::Folder);
    QCOMPARE(m_settings->value(Setting::BackupFolder).toString(), usb);
    QCOMPARE(AutoBackupRunner::backupFolder(), usb);
    QCOMPARE(AutoBackupRunner::keep().daily, 10);
    QCOMPARE(AutoBackupRunner::keep().weekly, 0);
    QVERIFY(m_settings->value(Setting::BackupAtExit).toBool());

    // A blank folder box goes back to the program's own folder.
    page->edBackupFolder->clear();
    emit page->edBackupFolder->editingFinished();
    QCOMPARE(AutoBackupRunner::backupFolder(), backupFolder());
    QCOMPARE(QDir::fromNativeSeparators(page->edBackupFolder->text()), backupFolder());
}

void TestAutoBackup::dataPageListsTheCopiesNewestFirstAndRestoresOne()
{
    QVERIFY(QDir().mkpath(backupFolder()));
    m_dm->DbBase->execute(Sql("INSERT INTO TbBranch (FDMC) VALUES ('周一')"));
    // Two copies of the working file, made on different days with a row added between them, one
    // copy of another source, and a .mdb file that does not match the copy pattern and must not be
    // listed.
    QVERIFY(writeAutoBackup(WorkingFile, backupFolder(), {}, QDateTime(QDate(2026, 6, 1), QTime(8, 5, 9))));
    m_dm->DbBase->execute(Sql("INSERT INTO TbBranch (FDMC) VALUES ('周二')"));
    QVERIFY(writeAutoBackup(WorkingFile, backupFolder(), {}, QDateTime(QDate(2026, 6, 2), QTime(17, 30, 0))));
    const QString branchFile = m_dir->filePath(QStringLiteral("分店.mdb"));
    makeBlankFile(branchFile);
    QVERIFY(writeAutoBackup(branchFile, backupFolder(), {}, QDateTime(QDate(2026, 6, 1), QTime(12, 0, 0))));
    QFile(QDir(backupFolder()).filePath(QStringLiteral("说明.mdb"))).open(QIODevice::WriteOnly);

    command("atData")->trigger();
    auto *page = qobject_cast<TDataFm *>(m_form->CurrentChild());
    QVERIFY(page);
    QStringList rows;
    // The first three columns are the file name, date and time. The fourth is the size in 千字节,
    // rounded up: 1025 bytes gives (1025 + 1023) / 1024 = 2.
    for (int i = 0; i < page->twBackups->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = page->twBackups->topLevelItem(i);
        rows << QStringLiteral("%1 %2 %3").arg(item->text(0), item->text(1), item->text(2));
        const qint64 size = QFileInfo(QDir(backupFolder()).filePath(item->text(0))).size();
        QCOMPARE(item->text(3),
                 QStringLiteral("%1 千字节").arg(QLocale(QLocale::Chinese).toString((size + 1023) / 1024)));
    }
    // Copies of all sources are listed together, newest first, and 说明.mdb is left out.
    QCOMPARE(rows, (QStringList{"办公-自动备份-20260602-173000.mdb 2026-06-02 17:30:00",
                                "分店-自动备份-20260601-120000.mdb 2026-06-01 12:00:00",
                                "办公-自动备份-20260601-080509.mdb 2026-06-01 08:05:09"}));

    // The third row is the oldest copy, the one that holds 周一 but not 周二.
    page->twBackups->setCurrentItem(page->twBackups->topLevelItem(2));
    QTest::mouseClick(page->btnRestoreBackup, Qt::LeftButton);

    QCOMPARE(m_messages->texts(),
             QStringList{QStringLiteral("数据文件恢复成功！请选择“设置工作数据文件”界面开始使用此数据文件。")});
    // The restore writes the file into the test directory under the copy's own name.
    const QString restored = m_dir->filePath(QStringLiteral("办公-自动备份-20260601-080509.mdb"));
    QVERIFY(branchesOf(restored).contains(QStringLiteral("周一")));
    QVERIFY(!branchesOf(restored).contains(QStringLiteral("周二")));
}

QTEST_MAIN(TestAutoBackup)
#include "TestAutoBackup.moc"
