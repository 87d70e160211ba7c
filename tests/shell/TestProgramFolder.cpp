/*
 * Checks how programFolders picks the delivered folder, which holds the read-only Help, Data and
 * Picture folders, and the data folder, which holds the user's writable copies. It also checks how
 * prepareDataFolder fills that data folder. init gives each test a fresh temporary folder, where
 * it lays out either an installed tree under usr/ or a program folder with Data beside it.
 * installBuiltFiles copies the real built files named by BRELVANTO_APP_DIR into the installed
 * layout. The contents helper turns a tree into a map from relative path to SHA-256 digest, so
 * whole trees are compared in one QCOMPARE before and after prepareDataFolder runs.
 */
#include "shell/ProgramFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

using namespace brel;

// The folders of an installed program and of one beside its files, and the
// user's first start, on the program folder the build delivers.
class TestProgramFolder : public QObject {
    Q_OBJECT

private slots:
    void init();
    void folders_data();
    void folders();
    void firstStartCopiesTheDeliveredFiles();
    void laterStartsKeepWhatTheUserChanged();
    void startCutShortIsCompleted();
    void missingDeliveredFilesAreRefused();
    void besideTheProgramNothingIsCopied();

private:
    // Resolves a path inside the current test's temporary folder, so it is valid only after init
    // has made m_dir.
    QString path(const QString &relative) const { return m_dir->filePath(relative); }
    /// usr/bin without files of its own, usr/share/brelvanto with the built
    /// Help, Data and Picture, read-only as a package installs them.
    void installBuiltFiles();
    // The installed layout: the program file is in usr/bin, no folder is chosen through the
    // environment, and the data folder is in the user folder; the "installed" rows of folders
    // expect delivered to be usr/share/brelvanto here.
    ProgramFolders installed() const
    {
        return programFolders(path(QStringLiteral("usr/bin")), {}, path(QStringLiteral("home/Quorvane/Brelvanto")));
    }

    // Replaced in init before every test, so each test starts from an empty tree and the previous
    // tree goes away with its QTemporaryDir.
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

/// Every file under folder, relative, with a digest of its bytes.
QMap<QString, QByteArray> contents(const QString &folder)
{
    QMap<QString, QByteArray> found;
    // Hidden files are listed too, but folders themselves are not, so an empty folder leaves no
    // entry in the map.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile f(file);
        // An unreadable file replaces the whole result with one entry keyed by its absolute path,
        // so any comparison with an expected tree fails and names that file.
        if (!f.open(QIODevice::ReadOnly))
            return {{file, "unreadable"}};
        // Keys are relative to folder, for example Data/Blank for folder/Data/Blank, so trees in
        // different places compare equal when their files match.
        found.insert(QDir(folder).relativeFilePath(file),
                     QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
    }
    return found;
}

// Copies every file under from to the same relative place under to and makes folders as needed.
// Each copy is left readable by all and writable by none, as a package installs it. QVERIFY in
// this void helper returns only from the helper, so the caller goes on after a failure, though the
// test is already marked failed.
void copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
        QVERIFY2(QFile::copy(file, target), qPrintable(target));
        QVERIFY(
            QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }
}

// Takes the map by value and returns it without the keys that start with prefix; the tests use it
// to drop the Help/ entries, which stay in the delivered folder only.
QMap<QString, QByteArray> without(QMap<QString, QByteArray> files, const QString &prefix)
{
    for (auto it = files.begin(); it != files.end();)
        it = it.key().startsWith(prefix) ? files.erase(it) : std::next(it);
    return files;
}

} // namespace

void TestProgramFolder::init()
{
    // Made fresh for every test; if the temporary folder could not be made, the test fails here.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestProgramFolder::installBuiltFiles()
{
    // BRELVANTO_APP_DIR must name the build's program folder, and a Data/Blank file is what marks
    // it as one.
    const QString built = qEnvironmentVariable("BRELVANTO_APP_DIR");
    QVERIFY2(QFileInfo::exists(built + QStringLiteral("/Data/Blank")),
             "BRELVANTO_APP_DIR names no built program folder");
    // usr/bin is made empty, so the program file's folder has no Data beside it and the installed
    // layout applies.
    QVERIFY(QDir().mkpath(path(QStringLiteral("usr/bin"))));
    // Only the three delivered folders are copied, each to usr/share/brelvanto, where the
    // installed layout looks for them.
    for (const char *folder : {"Help", "Data", "Picture"})
        copyTree(built + QLatin1Char('/') + QLatin1String(folder),
                 path(QStringLiteral("usr/share/brelvanto/") + QLatin1String(folder)));
}

void TestProgramFolder::folders_data()
{
    QTest::addColumn<QStringList>("made");  // folders made under the temporary folder
    QTest::addColumn<QString>("program");   // the folder of the program file
    QTest::addColumn<QString>("chosen");    // BRELVANTO_APP_DIR
    QTest::addColumn<QString>("delivered"); // expected
    QTest::addColumn<QString>("data");      // expected

    // Every path in the rows is relative to the temporary folder; folders puts the root in front
    // of each one.
    const QString user = QStringLiteral("home/Quorvane/Brelvanto");
    // A Data folder beside the program makes the program folder both the delivered folder and the
    // data folder.
    QTest::newRow("beside the program") << QStringList{"app/Data"} << "app"
                                        << ""
                                        << "app"
                                        << "app";
    // The trailing slash must not reach the results: they are compared with root + app, which has
    // no slash.
    QTest::newRow("beside, with a trailing slash") << QStringList{"app/Data"} << "app/"
                                                   << ""
                                                   << "app"
                                                   << "app";
    // Data is under usr/share/brelvanto and not beside usr/bin, so files are delivered from the
    // share folder and the data goes to the user folder.
    QTest::newRow("installed") << QStringList{"usr/bin", "usr/share/brelvanto/Data"} << "usr/bin"
                               << ""
                               << "usr/share/brelvanto" << user;
    // The installed layout applies even when no Data folder is delivered;
    // missingDeliveredFilesAreRefused shows that prepareDataFolder is where this gets refused.
    QTest::newRow("installed, nothing delivered either") << QStringList{"usr/bin"} << "usr/bin"
                                                         << ""
                                                         << "usr/share/brelvanto" << user;
    // A chosen folder beats a Data folder beside the program, and its trailing slash is dropped
    // too: tests/app/ gives tests/app for both results.
    QTest::newRow("a chosen folder wins") << QStringList{"app/Data", "tests/app"} << "app"
                                          << "tests/app/"
                                          << "tests/app"
                                          << "tests/app";
}

void TestProgramFolder::folders()
{
    QFETCH(QStringList, made);
    QFETCH(QString, program);
    QFETCH(QString, chosen);
    QFETCH(QString, delivered);
    QFETCH(QString, data);
    for (const QString &folder : made)
        QVERIFY(QDir(m_dir->path()).mkpath(folder));
    const QString root = m_dir->path() + QLatin1Char('/');
    // An empty chosen column passes a null QString, as when the environment names no folder;
    // otherwise the chosen folder is resolved under root like the other paths.
    const ProgramFolders folders = programFolders(root + program, chosen.isEmpty() ? QString() : root + chosen,
                                                  root + QStringLiteral("home/Quorvane/Brelvanto"));
    QCOMPARE(folders.delivered, root + delivered);
    QCOMPARE(folders.data, root + data);
}

void TestProgramFolder::firstStartCopiesTheDeliveredFiles()
{
    installBuiltFiles();
    const ProgramFolders folders = installed();
    QCOMPARE(folders.delivered, path(QStringLiteral("usr/share/brelvanto")));
    // The delivered tree's digests are taken before the copy, so the test can later show that the
    // copy left the originals unchanged.
    const auto delivered = contents(folders.delivered);
    // Both files must be part of the build, since later tests remove them by name.
    QVERIFY(delivered.contains(QStringLiteral("Data/例子数据文件.mdb")));
    QVERIFY(delivered.contains(QStringLiteral("Picture/fxt01.jpg")));

    // The message is printed only if the test fails.
    const Outcome done = prepareDataFolder(folders);
    QVERIFY2(done.ok(), qPrintable(done.message()));

    // The data files and pictures, byte for byte; the help pages stay where they were installed.
    QCOMPARE(contents(folders.data), without(delivered, QStringLiteral("Help/")));
    // The delivered tree must be byte for byte what it was before prepareDataFolder ran.
    QCOMPARE(contents(folders.delivered), delivered);
    // The copies are the user's to write, and no one else's to read.
    for (const QString &file : contents(folders.data).keys())
        QCOMPARE(QFile::permissions(folders.data + QLatin1Char('/') + file),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

// After a first prepareDataFolder, the test deletes two copied files and adds a file of the user's
// own. A second run must leave the data folder exactly as the user left it: the deleted copies are
// not restored and the extra file is kept.
void TestProgramFolder::laterStartsKeepWhatTheUserChanged()
{
    installBuiltFiles();
    const ProgramFolders folders = installed();
    QVERIFY(prepareDataFolder(folders).ok());
    QVERIFY(QFile::remove(folders.data + QStringLiteral("/Data/例子数据文件.mdb")));
    QVERIFY(QFile::remove(folders.data + QStringLiteral("/Picture/fxt01.jpg")));
    QFile own(folders.data + QStringLiteral("/Data/本公司.mdb"));
    QVERIFY(own.open(QIODevice::WriteOnly));
    own.write("own");
    own.close();
    const auto before = contents(folders.data);

    QVERIFY(prepareDataFolder(folders).ok());
    QCOMPARE(contents(folders.data), before);
}

// An interrupted first start is simulated: Picture holds one finished copy, Data is missing, and
// Data.part holds a partial file. prepareDataFolder must end with the same files as a clean first
// start, and the partial file must be gone.
void TestProgramFolder::startCutShortIsCompleted()
{
    installBuiltFiles();
    const ProgramFolders folders = installed();
    // A first start ended while it copied: one picture there, a data file half written.
    QVERIFY(QDir().mkpath(folders.data + QStringLiteral("/Picture")));
    QVERIFY(QFile::copy(folders.delivered + QStringLiteral("/Picture/fxt01.jpg"),
                        folders.data + QStringLiteral("/Picture/fxt01.jpg")));
    QVERIFY(QDir().mkpath(folders.data + QStringLiteral("/Data.part")));
    QFile half(folders.data + QStringLiteral("/Data.part/例子数据文件.mdb.part"));
    QVERIFY(half.open(QIODevice::WriteOnly));
    half.write("SQLite format");
    half.close();

    const Outcome done = prepareDataFolder(folders);
    QVERIFY2(done.ok(), qPrintable(done.message()));
    QCOMPARE(contents(folders.data), without(contents(folders.delivered), QStringLiteral("Help/")));
}

// Only usr/bin exists, so there is nothing to copy. prepareDataFolder must fail, name the missing
// delivered Data folder in its message, and make no Data folder in the user folder.
void TestProgramFolder::missingDeliveredFilesAreRefused()
{
    QVERIFY(QDir().mkpath(path(QStringLiteral("usr/bin"))));
    const ProgramFolders folders = installed();
    const Outcome done = prepareDataFolder(folders);
    QVERIFY(!done.ok());
    QVERIFY2(done.message().contains(path(QStringLiteral("usr/share/brelvanto/Data"))), qPrintable(done.message()));
    QVERIFY(!QFileInfo::exists(folders.data + QStringLiteral("/Data")));
}

// With Data beside the program, the data folder is the program folder itself, and
// prepareDataFolder must succeed without adding or changing any file.
void TestProgramFolder::besideTheProgramNothingIsCopied()
{
    copyTree(qEnvironmentVariable("BRELVANTO_APP_DIR") + QStringLiteral("/Data"), path(QStringLiteral("app/Data")));
    const ProgramFolders folders = programFolders(path(QStringLiteral("app")), {}, path(QStringLiteral("home")));
    QCOMPARE(folders.data, path(QStringLiteral("app")));
    // The digests cover the whole temporary tree, the home folder included, so a copy made
    // anywhere would show up.
    const auto before = contents(m_dir->path());
    QVERIFY(prepareDataFolder(folders).ok());
    QCOMPARE(contents(m_dir->path()), before);
}

// The tests need no GUI, so no display is needed to run them.
QTEST_GUILESS_MAIN(TestProgramFolder)
#include "TestProgramFolder.moc"
