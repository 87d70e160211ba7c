// The files the program writes for a moment (the synchronisation's copy, a
// backup's or compaction's copy while it is written), the copies kept before
// an exchange, and who may read what the program writes.

#include "components/SettingsStore.h"
#include "datastore/DataFiles.h"
#include "support/MainWindowFixture.h"

#include <QDirIterator>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace brel;
using namespace brel::test;

namespace {

/// Every row of the tables that carry business and setup data, as text.
QStringList contentOf(const QString &path)
{
    // Each table is read with ORDER BY 1, so rows come back sorted by their first column, and two
    // files with the same rows give equal lists whatever order the rows were stored in.
    Database db;
    db.open(path, DataPassword);
    QStringList out;
    for (const char *table : {"TbBranch", "TbUser", "TbRes", "TbLog", "TbVersion"}) {
        auto st = db.prepare(Sql(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QLatin1String(table))));
        while (st->step()) {
            QStringList row;
            for (int c = 0; c < st->columnCount(); ++c)
                row << st->value(c).toString();
            // Each row is prefixed with its table's name, so rows of different tables never
            // compare equal, and a changed, missing or extra row in any of the five tables shows
            // as a difference between two lists.
            out << QLatin1String(table) + QLatin1Char('|') + row.join(QLatin1Char('|'));
        }
    }
    return out;
}

// Adds n rows to TbLog in one transaction, each with a 300-character detail, so the file grows by
// roughly n × 300 characters; 3000 rows make a compaction long enough to report progress.
void addLogRows(const QString &path, int n)
{
    Database db;
    db.open(path, DataPassword);
    Transaction tx(db);
    for (int i = 0; i < n; ++i)
        db.execute(
            Sql(QStringLiteral("INSERT INTO TbLog (CZSJ, CZHD, CZRY, XXQK) VALUES ('2026-05-01', ?, 'admin', ?)"),
                {QStringLiteral("测试%1").arg(i), QString(300, QChar(u'档'))}));
    tx.commit();
}

// By default writes 4096 bytes of one repeated value, which is not a data file. The parent folders
// are made first. A failing QVERIFY returns from this helper only, and the calling test goes on.
void writeBytes(const QString &path, const QByteArray &bytes = QByteArray(4096, '\x5a'))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Returns the permission bits, setuid, setgid and sticky included, or -1 when stat fails. For
// example, a file with rw------- gives 0600, which the tests print in base 8 as "600".
int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

/// The hidden part files in folder.
QStringList partFilesIn(const QString &folder)
{
    // The pattern needs a leading dot and "part" somewhere in the name, and QDir::Hidden is needed
    // for dot names to be listed at all; ".2026.mdb.part" matches.
    return QDir(folder).entryList({QStringLiteral(".*part*")}, QDir::Files | QDir::Hidden);
}

/// A process file mode mask for the length of a test: what the program sets
/// at its start does not hide a file written with the wrong mode.
class Umask {
public:
    // umask() returns the mask it replaces; keeping it and restoring it in the destructor means
    // the mask set for one test does not leak into the tests after it.
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }

private:
    mode_t m_old;
};

} // namespace

class TestWorkFiles : public QObject, public MainWindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void staleWorkFilesGoAtStart_data();
    void staleWorkFilesGoAtStart();
    void syncCopyAnotherProgramHasOpenStays();
    void copyBeingWrittenStays_data();
    void copyBeingWrittenStays();
    void foreignJournalIsRemoved_data();
    void foreignJournalIsRemoved();

    void filesThePprogramWritesArePrivate_data();
    void filesThePprogramWritesArePrivate();
    void settingsFileOthersCouldReadBecomesPrivate();

    void syncBackupsKeepTheNewestThree();
    void syncBackupWithoutWorkingFileSaysWhy();

private:
    QString dataFolder() const { return m_dir->filePath(QStringLiteral("Data")); }
    // The working file's path, taken at init, so a test that clears WorkingFile still has the path
    // to check against.
    QString m_working;
};

// Each test starts with a fresh main window and a Data folder holding a template named "Blank",
// which the stale-file tests also check is left unchanged.
void TestWorkFiles::init()
{
    startMainWindow();
    m_working = WorkingFile;
    QDir().mkpath(dataFolder());
    makeBlankFile(dataFolder() + QStringLiteral("/Blank"));
}

void TestWorkFiles::cleanup()
{
    stopMainWindow();
}

// ------------------------------------------------------------ stale work files

void TestWorkFiles::staleWorkFilesGoAtStart_data()
{
    // Paths below the program folder, which holds the working file; the
    // Data folder is its own.
    QTest::addColumn<QString>("file");
    // "data" makes a blank data file, "bytes" 4096 raw bytes, "folder" a folder holding a child
    // folder, and any other kind (here "link") a symbolic link to a real data file.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    QTest::newRow("synchronisation copy") << "Data/Temp.mdb"
                                          << "data" << true;
    QTest::newRow("its journal, copy gone") << "Data/Temp.mdb-journal"
                                            << "bytes" << true;
    QTest::newRow("its log") << "Data/Temp.mdb-wal"
                             << "bytes" << true;
    QTest::newRow("its shared memory") << "Data/Temp.mdb-shm"
                                       << "bytes" << true;
    QTest::newRow("synchronisation archive") << "Data/Temp.zip"
                                             << "bytes" << true;
    QTest::newRow("compaction copy") << "Tmp_mdb.mdb"
                                     << "data" << true;
    QTest::newRow("compaction journal") << "Tmp_mdb.mdb-journal"
                                        << "bytes" << true;
    // The rows expect a hidden ".part" file to go when the name before ".part" is a data file's
    // (".分店.mdb", ".2026.MDB", ".分店.mdb.part"), while ".notes.part" and a name without the leading
    // dot stay.
    QTest::newRow("restore part") << ".分店.mdb.part"
                                  << "data" << true;
    QTest::newRow("backup part in the Data folder") << "Data/.2026.MDB.part"
                                                    << "bytes" << true;
    QTest::newRow("part of an earlier build") << "Data/.分店.mdb.part.part"
                                              << "bytes" << true;
    // From here on, each row differs from a removed one in one way only: an extra suffix, the
    // other folder, letter case, a deeper or another folder, or being a link or a folder instead
    // of a file. Matching is by exact name in an exact place.
    QTest::newRow("user's copy of the archive") << "Data/Temp.zip.old"
                                                << "bytes" << false;
    QTest::newRow("user's archive beside the working file") << "Temp.zip"
                                                            << "bytes" << false;
    QTest::newRow("user's file beside the working file") << "Temp.mdb"
                                                         << "data" << false;
    QTest::newRow("user's backup of a copy") << "Temp.mdb.bak"
                                             << "data" << false;
    QTest::newRow("user's part file") << "notes.part"
                                      << "bytes" << false;
    QTest::newRow("user's hidden part file") << "Data/.notes.part"
                                             << "bytes" << false;
    QTest::newRow("not hidden") << "分店.mdb.part"
                                << "bytes" << false;
    QTest::newRow("another case") << "Data/temp.mdb"
                                  << "data" << false;
    QTest::newRow("in a folder below") << "Data/子文件夹/Temp.mdb"
                                       << "data" << false;
    QTest::newRow("in another folder") << "其他/Tmp_mdb.mdb"
                                       << "data" << false;
    QTest::newRow("a link of that name") << "Data/Temp.mdb"
                                         << "link" << false;
    QTest::newRow("a folder of that name") << "Data/Temp.zip"
                                           << "folder" << false;
}

void TestWorkFiles::staleWorkFilesGoAtStart()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    // Row paths are relative to the program folder; the parent folders are made so that the deeper
    // rows can be created.
    const QString path = m_dir->filePath(file);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The real data file a "link" row points at, kept outside Data. After the cleanup its content
    // must still be readable: a link is neither followed nor has its target removed.
    const QString linked = m_dir->filePath(QStringLiteral("用户的文件.mdb"));
    if (kind == QLatin1String("data")) {
        makeBlankFile(path);
    } else if (kind == QLatin1String("bytes")) {
        writeBytes(path);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path + QStringLiteral("/内容")));
    } else {
        makeBlankFile(linked);
        QVERIFY(QFile::link(linked, path));
    }
    // Digests taken before the cleanup, so that the working file and the template can be shown to
    // be byte for byte unchanged afterwards.
    const QByteArray working = fileDigest(m_working);
    const QByteArray blank = fileDigest(dataFolder() + QStringLiteral("/Blank"));
    m_dm->DbBase->close();

    // Returns the paths it removed; the assertions below expect either exactly this row's path or
    // nothing.
    const QStringList gone = removeStaleWorkFilesAtStart(m_working);

    QCOMPARE(gone.contains(path), removed);
    // QFileInfo::exists follows links and reports false for a link whose target is gone, so
    // isSymLink is checked too to see that the link itself is still there.
    QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !removed);
    QCOMPARE(gone.size(), removed ? 1 : 0);
    if (kind == QLatin1String("link"))
        QCOMPARE(contentOf(linked).isEmpty(), false);
    QCOMPARE(fileDigest(m_working), working);
    QCOMPARE(fileDigest(dataFolder() + QStringLiteral("/Blank")), blank);
}

void TestWorkFiles::syncCopyAnotherProgramHasOpenStays()
{
    // Another copy of the program in the middle of its exchange: its copy is
    // open (the engine's shared use of it), with its journal beside it.
    const QString copy = dataFolder() + QStringLiteral("/Temp.mdb");
    // A write transaction is opened and kept open, so the copy's journal exists on disk while the
    // cleanup runs, just as it would partway through an exchange.
    makeBlankFile(copy);
    Database other;
    other.open(copy, DataPassword);
    other.execute(Sql("BEGIN"));
    other.execute(Sql("INSERT INTO TbBranch (FDMC) VALUES ('交换中')"));
    QVERIFY(QFileInfo::exists(copy + QStringLiteral("-journal")));

    // With the copy held open by another connection, the cleanup of the Data folder must remove
    // nothing, not even the journal.
    QCOMPARE(removeStaleWorkFiles(dataFolder()), QStringList());
    QVERIFY(QFileInfo::exists(copy));
    QVERIFY(QFileInfo::exists(copy + QStringLiteral("-journal")));
    // Committing after the cleanup shows that the held transaction was left whole: the row it
    // wrote is in the copy afterwards.
    other.execute(Sql("COMMIT"));
    QVERIFY(contentOf(copy).join(QString()).contains(QStringLiteral("交换中")));

    // Once it has let go, what a cut-short run leaves is left over.
    other.close();
    // With no one holding the copy, a journal of raw bytes stands in for what a cut-short run
    // leaves. The cleanup then returns the journal first and the copy after it.
    writeBytes(copy + QStringLiteral("-journal"));
    QCOMPARE(removeStaleWorkFiles(dataFolder()), QStringList({copy + QStringLiteral("-journal"), copy}));
    // Only the template is left in Data; hidden files are listed too, so no dot file remains.
    QCOMPARE(QDir(dataFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Blank")});
}

void TestWorkFiles::copyBeingWrittenStays_data()
{
    QTest::addColumn<QString>("work");
    QTest::newRow("backup") << "backup";
    QTest::newRow("backup over an existing file") << "backup over";
    QTest::newRow("restore") << "restore";
    QTest::newRow("compaction") << "compaction";
}

void TestWorkFiles::copyBeingWrittenStays()
{
    QFETCH(QString, work);
    // Long enough for the compaction to report its work on the way.
    addLogRows(m_working, work == QLatin1String("compaction") ? 3000 : 300);
    const QStringList content = contentOf(m_working);
    const QString target = m_dir->filePath(QStringLiteral("备份/2026.mdb"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    // "backup over" has a blank data file already at the target, which the backup must replace.
    if (work == QLatin1String("backup over"))
        makeBlankFile(target);
    // Compaction works beside the working file in the program folder; backup and restore work in
    // the target's folder. The simulated second start cleans the folder where the work file
    // appears.
    const QString folder = work == QLatin1String("compaction") ? m_dir->path() : QFileInfo(target).absolutePath();
    // What another copy of the program starting meanwhile would take away,
    // and the work files it would see.
    QStringList taken, seen;
    int calls = 0;
    // Called on the way through the work with an int this test ignores. On each call it runs the
    // stale-file cleanup as a second copy of the program would, and notes the dot and Tmp_mdb
    // names it sees.
    auto meanwhile = [&](int) {
        ++calls;
        taken += removeStaleWorkFiles(folder);
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        for (const QString &name : names) {
            // The engine's own journal of the copy comes and goes with it.
            if (name.endsWith(QLatin1String("-journal")))
                continue;
            if (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1String("Tmp_mdb")))
                seen << name;
        }
    };

    if (work == QLatin1String("compaction")) {
        const Result<double> compacted = m_dm->CompactWorkingFile(meanwhile);
        QVERIFY2(compacted.ok(), qPrintable(compacted.message()));
        QVERIFY(*compacted > 0);
        QCOMPARE(contentOf(m_working), content);
    } else if (work == QLatin1String("restore")) {
        // The working file is the source and the target the place written, so afterwards the
        // target must hold the working file's rows.
        const Outcome restored = restoreDataFile(m_working, target, meanwhile);
        QVERIFY2(restored.ok(), qPrintable(restored.message()));
        QCOMPARE(contentOf(target), content);
    } else {
        const Outcome copied = backupWorkingFile(target, meanwhile);
        QVERIFY2(copied.ok(), qPrintable(copied.message()));
        QCOMPARE(contentOf(target), content);
    }

    // At least one callback must have run, or the checks on taken and seen would pass without the
    // work ever having been watched.
    QVERIFY(calls > 0);
    QCOMPARE(taken, QStringList());
    // One work file at a time, by its one name: nothing staged twice.
    seen.removeDuplicates();
    // Only one name may appear across all calls: "Tmp_mdb.mdb" for compaction, or a dot, the
    // target's name and ".part" for the others (2026.mdb gives ".2026.mdb.part").
    QCOMPARE(seen, QStringList{work == QLatin1String("compaction") ? QStringLiteral("Tmp_mdb.mdb")
                                                                   : QStringLiteral(".2026.mdb.part")});
    // Afterwards, no part file is left in the folder and no compaction copy is left beside the
    // working file.
    QCOMPARE(partFilesIn(folder), QStringList());
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("Tmp_mdb.mdb"))));
}

void TestWorkFiles::foreignJournalIsRemoved_data()
{
    QTest::addColumn<QStringList>("beside");
    QTest::addColumn<bool>("removed");
    QTest::newRow("none") << QStringList() << true;
    QTest::newRow("journal") << QStringList{"-journal"} << true;
    QTest::newRow("log and shared memory") << QStringList{"-wal", "-shm"} << true;
    QTest::newRow("all three") << QStringList{"-journal", "-wal", "-shm"} << true;
    // A trailing "/" in a suffix makes a folder with a child, not a file; this is the one row
    // where removal must fail.
    QTest::newRow("a folder named as the journal") << QStringList{"-journal/"} << false;
}

void TestWorkFiles::foreignJournalIsRemoved()
{
    QFETCH(QStringList, beside);
    QFETCH(bool, removed);
    // A copy downloaded over one whose exchange was cut short: the journal
    // that run left belongs to the old copy, not to this one.
    const QString copy = dataFolder() + QStringLiteral("/Temp.mdb");
    makeBlankFile(copy);
    const QStringList content = contentOf(copy);
    for (const QString &suffix : beside) {
        if (suffix.endsWith(QLatin1Char('/')))
            QVERIFY(QDir().mkpath(copy + suffix + QStringLiteral("内容")));
        else
            writeBytes(copy + suffix);
    }

    // The copy is blank and every journal-like file beside it holds raw bytes, so any of them left
    // behind would be reported by the exists checks below.
    const Outcome cleared = removeForeignJournal(copy);
    QCOMPARE(cleared.ok(), removed);

    if (removed) {
        for (const char *suffix : {"-journal", "-wal", "-shm"})
            QVERIFY(!QFileInfo::exists(copy + QLatin1String(suffix)));
        QVERIFY(cleared.message().isEmpty());
        QCOMPARE(contentOf(copy), content);
    } else {
        // On failure, the message names the journal's path in native separators, and the folder is
        // left as it was.
        QVERIFY2(cleared.message().contains(QDir::toNativeSeparators(copy + QStringLiteral("-journal"))),
                 qPrintable(cleared.message()));
        QVERIFY(QFileInfo(copy + QStringLiteral("-journal")).isDir());
    }
    QVERIFY(QFileInfo::exists(copy));
}

// ------------------------------------------------------------ private files

void TestWorkFiles::filesThePprogramWritesArePrivate_data()
{
    QTest::addColumn<QString>("work");
    QTest::newRow("new data file") << "new";
    QTest::newRow("backup") << "backup";
    QTest::newRow("backup over a file others could read") << "backup over";
    QTest::newRow("restore") << "restore";
    QTest::newRow("compaction") << "compaction";
    QTest::newRow("copy before an exchange") << "sync";
}

void TestWorkFiles::filesThePprogramWritesArePrivate()
{
    QFETCH(QString, work);
    // The usual mask of a desktop session, and the template and the working
    // file as an installation leaves them: readable by all.
    const Umask mask(022);
    // The template and the working file are made readable by all (0644), so a copy that kept its
    // source's mode would fail the check below.
    QVERIFY(QFile::setPermissions(dataFolder() + QStringLiteral("/Blank"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    QVERIFY(
        QFile::setPermissions(m_working, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    const QString target = m_dir->filePath(QStringLiteral("结果.mdb"));
    QString written = target;
    Outcome done;
    if (work == QLatin1String("new")) {
        written = dataFolder() + QStringLiteral("/新文件.mdb");
        done = createDataFile(written);
        QVERIFY2(done.ok(), qPrintable(done.message()));
    } else if (work.startsWith(QLatin1String("backup"))) {
        if (work == QLatin1String("backup over"))
            writeBytes(target);
        done = backupWorkingFile(target);
        QVERIFY2(done.ok(), qPrintable(done.message()));
    } else if (work == QLatin1String("restore")) {
        const QString source = m_dir->filePath(QStringLiteral("备份/结果.mdb"));
        QDir().mkpath(QFileInfo(source).absolutePath());
        // The restore source gets 0644 too, so the restored file cannot take its mode from the
        // source.
        QVERIFY(QFile::copy(m_working, source));
        QVERIFY(
            QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        done = restoreDataFile(source, target);
        QVERIFY2(done.ok(), qPrintable(done.message()));
    } else if (work == QLatin1String("compaction")) {
        // Compaction replaces the working file, so it is the working file's own mode that is
        // checked.
        written = m_working;
        const Result<double> compacted = m_dm->CompactWorkingFile();
        QVERIFY2(compacted.ok(), qPrintable(compacted.message()));
        QVERIFY(*compacted > 0);
    } else {
        // The Data folder is removed first, so keeping the copy has to create both folders, and
        // each must come out 0700.
        QDir(dataFolder()).removeRecursively();
        const Result<QString> kept = keepSyncBackup();
        QVERIFY2(kept.ok(), qPrintable(kept.message()));
        written = *kept;
        QVERIFY(!written.isEmpty());
        QCOMPARE(modeOf(syncBackupFolder()), 0700);
        QCOMPARE(modeOf(dataFolder()), 0700);
    }

    // Compared as octal text: 0600 gives "600", and a failed stat gives "-1".
    QCOMPARE(QString::number(modeOf(written), 8), QStringLiteral("600"));
    QVERIFY(!contentOf(written).isEmpty());
}

void TestWorkFiles::settingsFileOthersCouldReadBecomesPrivate()
{
    const Umask mask(022);
    const QString file = m_dir->filePath(QStringLiteral("设置/Brelvanto.ini"));
    QDir().mkpath(QFileInfo(file).absolutePath());
    // The settings file is written under mask 022 and then set to 0644, as a file others can read.
    QSettings(file, QSettings::IniFormat).setValue(settingsKey(QStringLiteral("FtpPassive")), 1);
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = qgetenv("BRELVANTO_SETTINGS");
    // BRELVANTO_SETTINGS points openSettings at this file; the old value is put back before any
    // QCOMPARE, because a failing QCOMPARE returns and would otherwise leave the variable set for
    // later tests.
    qputenv("BRELVANTO_SETTINGS", QFile::encodeName(file));

    const QString value = openSettings()->value(settingsKey(QStringLiteral("FtpPassive"))).toString();

    if (before.isNull())
        qunsetenv("BRELVANTO_SETTINGS");
    else
        qputenv("BRELVANTO_SETTINGS", before);
    QCOMPARE(value, QStringLiteral("1"));
    // Opening the settings both reads the value and narrows the file to 0600.
    QCOMPARE(QString::number(modeOf(file), 8), QStringLiteral("600"));
}

// ------------------------------------------------------------ copies before an exchange

void TestWorkFiles::syncBackupsKeepTheNewestThree()
{
    const QString folder = syncBackupFolder();
    QDir().mkpath(folder);
    // Copies of earlier exchanges, and files the copies are not.
    const QStringList earlier = {QStringLiteral("办公-20250101-080000.mdb"), QStringLiteral("办公-20251231-235959.mdb"),
                                 QStringLiteral("办公-20251231-235959-2.mdb"),
                                 QStringLiteral("办公-20240630-120000.mdb")};
    // Each of these differs from the copies' name pattern: another prefix, a ".bak" suffix, a
    // short date, month 13, a doubled prefix, a longer prefix. They must survive the pruning
    // although their dates are the oldest.
    const QStringList others = {QStringLiteral("其他-20200101-000000.mdb"),
                                QStringLiteral("办公-20200101-000000.mdb.bak"),
                                QStringLiteral("办公-2020.mdb"),
                                QStringLiteral("办公-20201301-000000.mdb"),
                                QStringLiteral("办公办公-20200101-000000.mdb"),
                                QStringLiteral("我的办公-20200101-000000.mdb")};
    // Every file is a real copy of the working file, so only its name tells whether it is a copy
    // of an exchange.
    for (const QString &name : earlier + others)
        QVERIFY(QFile::copy(m_working, folder + QLatin1Char('/') + name));
    const QStringList content = contentOf(m_working);

    const Result<QString> kept = keepSyncBackup();
    QVERIFY2(kept.ok(), qPrintable(kept.message()));
    const QString first = *kept;
    QVERIFY(!first.isEmpty());
    const Result<QString> keptAgain = keepSyncBackup();
    QVERIFY2(keptAgain.ok(), qPrintable(keptAgain.message()));
    const QString second = *keptAgain;
    QVERIFY(!second.isEmpty());

    // Two copies in quick succession get different names; the pattern allows a "-N" suffix after
    // the time for this.
    QVERIFY(first != second);
    const QRegularExpression name(QStringLiteral("^办公-\\d{8}-\\d{6}(-\\d+)?\\.mdb$"));
    for (const QString &copy : {first, second}) {
        QCOMPARE(QFileInfo(copy).absolutePath(),
                 QFileInfo(dataFolder() + QStringLiteral("/同步备份")).absoluteFilePath());
        QVERIFY2(name.match(QFileInfo(copy).fileName()).hasMatch(), qPrintable(copy));
        QCOMPARE(contentOf(copy), content);
    }
    // Four earlier copies and two new ones make six; three are kept: the two new ones and
    // "办公-20251231-235959-2.mdb", which is counted as newer than the same time without a suffix.
    // Every non-matching file stays.
    QStringList expected = others;
    expected << QFileInfo(first).fileName() << QFileInfo(second).fileName()
             << QStringLiteral("办公-20251231-235959-2.mdb");
    expected.sort();
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

void TestWorkFiles::syncBackupWithoutWorkingFileSaysWhy()
{
    // Without a working file, keeping a copy fails with a reason and creates no folder.
    WorkingFile.clear();
    const Result<QString> kept = keepSyncBackup();
    QVERIFY(!kept.ok());
    QVERIFY(!kept.message().isEmpty());
    QVERIFY(!QFileInfo::exists(syncBackupFolder()));
}

QTEST_MAIN(TestWorkFiles)
#include "TestWorkFiles.moc"
