/*
 * Exercises ZipArchive's replaceEntry and extractEntry against the zip, unzip and 7z command-line
 * tools, which runTool starts through QProcess. init gives each test function, and each data row,
 * a fresh temporary folder, and every file lives there through path. Archives are made either by
 * the program with AES or by Info-ZIP's zip with a password, both through makeArchive. The
 * failure, size-limit and cancel cases also check that the target file still holds its "untouched"
 * text and that the archive bytes are unchanged. withDeclaredSize rewrites an archive's size
 * fields so that its headers understate the data.
 */
#include "components/ZipArchive.h"
#include "support/FileBytes.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

// Registered so that Packing can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(brel::ZipArchive::Packing)

using namespace brel;

namespace {
// The one right password for every archive; the wrong ones in wrongPasswords are "wrong0" to
// "wrong599", so none of them equals it.
const QString Password = QStringLiteral("Pass-2024");
// Used both as the entry's name in the archive and as the source file's name in the test folder;
// the traditional path of makeArchive needs that file in m_dir under exactly this name.
const QString Entry = QStringLiteral("Temp.mdb");

/// A tool's view: exit code and the bytes it printed.
std::pair<int, QByteArray> runTool(const QString &tool, const QStringList &args, const QString &folder = QString())
{
    QProcess p;
    // zip in makeArchive and failures runs here so that the relative name Entry resolves inside
    // the test folder and is stored without a directory.
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    // The tool is looked up on PATH; if it cannot start, waitForFinished returns false and the
    // caller gets -1 with no output.
    p.start(tool, args);
    p.closeWriteChannel(); // a password prompt reads end of input and gives up
    // At most one minute per tool; a timeout or a start failure gives {-1, empty}, which never
    // equals the 0 the tests expect.
    if (!p.waitForFinished(60000))
        return {-1, {}};
    // A crash also maps to -1. Only standard output is returned, because 7z x -so writes the
    // extracted entry there; standard error is not read.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput()};
}

std::pair<int, QByteArray> unzip(const QStringList &args)
{
    // Used only for the name listing (-Z1) in replacesTheEntryAndKeepsOthers.
    return runTool(QStringLiteral("unzip"), args);
}

/// 7z reads AES archives as well as the traditional ones.
std::pair<int, QByteArray> sevenZip(const QStringList &args)
{
    return runTool(QStringLiteral("7z"), args);
}

/// How an archive of the tests is made.
enum class Method {
    // Made with ZipArchive::replaceEntry and Password, using the row's packing.
    Aes,        ///< by the program
    Traditional ///< by Info-ZIP's zip with -P, as older versions and other tools wrote them
};

/// The sizes a ZIP's local headers, data descriptors and central directory
/// declare for its data, made to say uncompressed instead: the data stay
/// as they are.
QByteArray withDeclaredSize(QByteArray zip, quint32 uncompressed)
{
    // Writes uncompressed little-endian into the four bytes at at; for 4096 (0x1000) that is 00 10
    // 00 00.
    auto put = [&](qsizetype at) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char((uncompressed >> (8 * i)) & 0xff);
    };
    // Patches the field at offset after every occurrence of signature and returns how many it
    // found. The next search starts at at + 4, just past the signature it found.
    auto patch = [&](const QByteArray &signature, qsizetype offset) {
        int found = 0;
        for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4)) {
            put(at + offset);
            ++found;
        }
        return found;
    };
    // Offsets follow the ZIP layout counted from the signature: a local header's uncompressed size
    // is at 22, a central directory entry's at 24, and a data descriptor's at 12 (signature, CRC,
    // compressed size, then uncompressed size).
    const QByteArray local("PK\x03\x04", 4), descriptor("PK\x07\x08", 4), central("PK\x01\x02", 4);
    // Without a local header or a central entry nothing could be patched, so the result is empty,
    // and sizeLimit checks for that.
    if (patch(local, 22) == 0 || patch(central, 24) == 0)
        return QByteArray();
    // Data descriptors are optional, so finding none is not an error.
    patch(descriptor, 12);
    return zip;
}

/// The file names in folder, sorted.
QStringList filesIn(const QString &folder)
{
    // Hidden and system files are included so that a stray file of any kind changes the
    // comparison. The list is sorted by name so that two listings compare with QCOMPARE.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QByteArray someData(int size)
{
    // Left uninitialised because the loop sets every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    auto *rng = QRandomGenerator::global();
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i % 7 == 0 ? rng->bounded(256) : 'a' + i % 26); // compressible, not trivial
    // For example, bytes 0, 7 and 14 are random while byte 8 is 'i' and byte 27 is 'b'. The
    // repeating letters let Deflate shrink the data, and the random bytes keep it from shrinking
    // to nothing.
    return bytes;
}
} // namespace

// Registered, like Packing, for use as a data column.
Q_DECLARE_METATYPE(Method)

class TestZipArchive : public QObject {
    Q_OBJECT
private slots:
    // QTest calls this before every test function and every data row.
    void init();
    void roundTripThroughAnotherTool();
    void replacesTheEntryAndKeepsOthers();
    void wrongPasswords_data();
    void wrongPasswords();
    void failures_data();
    void failures();
    void sizeLimit_data();
    void sizeLimit();
    void cancel_data();
    void cancel();

private:
    // Only valid after init has created m_dir.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    /// Puts the file Entry of the test folder into archive, as method makes it.
    void makeArchive(Method method, ZipArchive::Packing packing, const QString &archive);
    // Replaced in init; the old QTemporaryDir's destructor removes the previous folder with its
    // contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestZipArchive::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestZipArchive::makeArchive(Method method, ZipArchive::Packing packing, const QString &archive)
{
    // The program's own archive, which uses AES.
    if (method == Method::Aes) {
        const ZipResult made = ZipArchive::replaceEntry(archive, Entry, path(Entry), Password, packing);
        // QVERIFY2 returns only from makeArchive, so callers check QTest::currentTestFailed
        // afterwards.
        QVERIFY2(made.ok(), qPrintable(made.message()));
        return;
    }
    // -q silences zip, -P gives the password on the command line, and -0 stores the entry without
    // compression.
    QStringList args{QStringLiteral("-q"), QStringLiteral("-P"), Password};
    if (packing == ZipArchive::Packing::Store)
        args << QStringLiteral("-0");
    // The archive path is absolute while Entry is relative to m_dir, which is the working
    // directory.
    QCOMPARE(runTool(QStringLiteral("zip"), args << archive << Entry, m_dir->path()).first, 0);
}

// What the program writes another tool reads with the password, and only
// with it; the program reads it back.
void TestZipArchive::roundTripThroughAnotherTool()
{
    // 300000 compressible bytes, so the size check below shows that the default packing
    // compresses.
    const QByteArray data = someData(300000);
    test::writeBytes(path(Entry), data);
    const QString archive = path(QStringLiteral("Temp.zip"));
    // The archive does not exist yet, so replaceEntry creates it.
    const ZipResult made = ZipArchive::replaceEntry(archive, Entry, path(Entry), Password);
    QVERIFY2(made.ok(), qPrintable(made.message()));
    QVERIFY(QFileInfo(archive).size() < data.size());

    // x -so writes the entry to standard output, which runTool captures; 7z takes the password
    // joined to -p with no space.
    auto [rc, out] =
        sevenZip({QStringLiteral("x"), QStringLiteral("-so"), QStringLiteral("-p") + Password, archive, Entry});
    QCOMPARE(rc, 0);
    QVERIFY(out == data);
    QVERIFY(sevenZip({QStringLiteral("x"), QStringLiteral("-so"), QStringLiteral("-pnope"), archive, Entry}).first !=
            0);
    // -slt prints technical details per entry, including the encryption method.
    const auto [listed, listing] =
        sevenZip({QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-p") + Password, archive});
    QCOMPARE(listed, 0);
    QVERIFY2(listing.contains("AES-256"), listing.constData());
    // No 64-byte run of the plain data shows up in the archive bytes.
    QVERIFY(!test::readBytes(archive).contains(data.left(64)));

    // Back out, over a read-only file of the same name.
    const QString target = path(QStringLiteral("out/Temp.mdb"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
    test::writeBytes(target, "old copy");
    // Leaves the owner only read permission, so extractEntry must replace a file it cannot simply
    // write into.
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner));
    const ZipResult got = ZipArchive::extractEntry(archive, Entry, target, Password);
    QVERIFY2(got.ok(), qPrintable(got.message()));
    QVERIFY(test::readBytes(target) == data);
}

void TestZipArchive::replacesTheEntryAndKeepsOthers()
{
    test::writeBytes(path(QStringLiteral("first")), "first version");
    test::writeBytes(path(QStringLiteral("other")), "another entry");
    test::writeBytes(path(QStringLiteral("second")), "second version, longer than the first");
    const QString archive = path(QStringLiteral("a.zip"));
    // Adds Entry to a new archive, and the next call adds a second entry with a non-ASCII name.
    QVERIFY(ZipArchive::replaceEntry(archive, Entry, path(QStringLiteral("first")), Password).ok());
    QVERIFY(
        ZipArchive::replaceEntry(archive, QStringLiteral("说明.txt"), path(QStringLiteral("other")), Password).ok());
    // Replaces Entry with longer content; the listing must still hold exactly two names, Entry
    // first.
    QVERIFY(ZipArchive::replaceEntry(archive, Entry, path(QStringLiteral("second")), Password).ok());
    // -Z1 prints only the entry names, one per line.
    const auto [rc, listing] = unzip({QStringLiteral("-Z1"), archive});
    QCOMPARE(rc, 0);
    // SkipEmptyParts drops the empty piece after the final newline; the output is decoded as UTF-8
    // to match the non-ASCII name.
    QCOMPARE(QString::fromUtf8(listing).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{Entry, QStringLiteral("说明.txt")}));
    QVERIFY(ZipArchive::extractEntry(archive, Entry, path(QStringLiteral("x")), Password).ok());
    QCOMPARE(test::readBytes(path(QStringLiteral("x"))), QByteArray("second version, longer than the first"));
    QVERIFY(ZipArchive::extractEntry(archive, QStringLiteral("说明.txt"), path(QStringLiteral("y")), Password).ok());
    QCOMPARE(test::readBytes(path(QStringLiteral("y"))), QByteArray("another entry"));
}

// Both encryptions are read with the right password. The traditional one
// checks a password by one byte, AES by two, so some wrong passwords pass
// that check: each must still be refused.
void TestZipArchive::wrongPasswords_data()
{
    QTest::addColumn<Method>("method");
    QTest::addColumn<ZipArchive::Packing>("packing");
    QTest::newRow("AES, compressed") << Method::Aes << ZipArchive::Packing::Deflate;
    // Nothing to inflate: only the entry's checksum or authentication code can tell.
    QTest::newRow("AES, stored") << Method::Aes << ZipArchive::Packing::Store;
    // The traditional rows need Info-ZIP's zip on PATH.
    QTest::newRow("traditional, compressed") << Method::Traditional << ZipArchive::Packing::Deflate;
    QTest::newRow("traditional, stored") << Method::Traditional << ZipArchive::Packing::Store;
}

void TestZipArchive::wrongPasswords()
{
    QFETCH(Method, method);
    QFETCH(ZipArchive::Packing, packing);
    test::writeBytes(path(Entry), someData(20000));
    const QString archive = path(QStringLiteral("Temp.zip"));
    // makeArchive may have failed inside itself without stopping this function.
    makeArchive(method, packing, archive);
    if (QTest::currentTestFailed())
        return;
    // First the right password must work, so any later failure can only come from the password.
    const ZipResult back = ZipArchive::extractEntry(archive, Entry, path(QStringLiteral("back")), Password);
    QVERIFY2(back.ok(), qPrintable(back.message()));
    QCOMPARE(test::readBytes(path(QStringLiteral("back"))), test::readBytes(path(Entry)));
    const QString target = path(QStringLiteral("target.mdb"));
    test::writeBytes(target, "untouched");
    // With a one-byte check about 1 in 256 wrong passwords pass it, so 600 tries make about two
    // expected; those must be refused later, by the checksum or the authentication code.
    for (int i = 0; i < 600; ++i) {
        const QString wrong = QStringLiteral("wrong%1").arg(i);
        const ZipResult r = ZipArchive::extractEntry(archive, Entry, target, wrong);
        QCOMPARE(r.error, ZipError::WrongPassword);
        // The message never repeats the password that was tried.
        QVERIFY(!r.message().contains(wrong));
        QVERIFY(r.message().contains(QStringLiteral("密码不正确")));
    }
    // Six hundred refusals leave the target as it was.
    QCOMPARE(test::readBytes(target), QByteArray("untouched"));
}

void TestZipArchive::failures_data()
{
    QTest::addColumn<QString>("archive"); // made by the test: "none", "text", "good", "plain"
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("password");
    QTest::addColumn<ZipError>("error");
    // For "none" no file is written, so the archive is missing.
    QTest::newRow("no archive") << "none" << Entry << Password << ZipError::Missing;
    QTest::newRow("not an archive") << "text" << Entry << Password << ZipError::NotArchive;
    QTest::newRow("no such entry") << "good" << QStringLiteral("Other.mdb") << Password << ZipError::NoEntry;
    // An empty QString as the password.
    QTest::newRow("empty password") << "good" << Entry << QString() << ZipError::NoPassword;
    // Anyone with the server's account could have put it there.
    QTest::newRow("entry without encryption") << "plain" << Entry << Password << ZipError::NotEncrypted;
}

void TestZipArchive::failures()
{
    QFETCH(QString, archive);
    QFETCH(QString, entry);
    QFETCH(QString, password);
    QFETCH(ZipError, error);
    // The row's name plus ".zip", inside the test folder.
    const QString file = path(archive + QStringLiteral(".zip"));
    if (archive == QLatin1String("text"))
        test::writeBytes(file, "this is not an archive at all, just some text that is long enough");
    if (archive == QLatin1String("good")) {
        test::writeBytes(path(Entry), "data");
        // A valid AES archive that contains Entry.
        QVERIFY(ZipArchive::replaceEntry(file, Entry, path(Entry), Password).ok());
    }
    if (archive == QLatin1String("plain")) {
        test::writeBytes(path(Entry), "data anyone could have written");
        // zip without -P: the entry is stored unencrypted.
        QCOMPARE(runTool(QStringLiteral("zip"), {QStringLiteral("-q"), file, Entry}, m_dir->path()).first, 0);
    }
    const QString target = path(QStringLiteral("target.mdb"));
    test::writeBytes(target, "untouched");
    const ZipResult r = ZipArchive::extractEntry(file, entry, target, password);
    QCOMPARE(r.error, error);
    // Every error comes with a message.
    QVERIFY(!r.message().isEmpty());
    if (error == ZipError::NotEncrypted)
        QVERIFY2(r.message().contains(QStringLiteral("没有加密，不能使用")), qPrintable(r.message()));
    // No failure writes to the target.
    QCOMPARE(test::readBytes(target), QByteArray("untouched"));
    // Adding to something that is not an archive leaves it as it was.
    if (archive == QLatin1String("text")) {
        // target serves here only as the source file; replaceEntry must refuse the text file
        // rather than turn it into an archive.
        QCOMPARE(ZipArchive::replaceEntry(file, Entry, target, Password).error, ZipError::NotArchive);
        QVERIFY(test::readBytes(file).startsWith("this is not"));
    }
}

// Zeros shrink to almost nothing: a small archive can hold far more than a
// disk. The bytes written are counted, whatever size the archive declares.
void TestZipArchive::sizeLimit_data()
{
    QTest::addColumn<Method>("method");
    QTest::addColumn<int>("megabytes");      // of zeros in the entry
    QTest::addColumn<bool>("declareLittle"); // the headers claim 4 KB
    QTest::addColumn<ZipError>("error");
    // 8 MB of zeros is exactly limit, and it must be accepted, so the limit includes its own
    // value.
    QTest::newRow("AES, exactly the limit") << Method::Aes << 8 << false << ZipError::None;
    QTest::newRow("AES, far past the limit") << Method::Aes << 64 << false << ZipError::TooLarge;
    // The headers claim 4096 bytes, so a check that trusts them would let the entry through; only
    // counting the bytes written catches it.
    QTest::newRow("AES, headers lie") << Method::Aes << 64 << true << ZipError::TooLarge;
    QTest::newRow("traditional, far past the limit") << Method::Traditional << 64 << false << ZipError::TooLarge;
    QTest::newRow("traditional, headers lie") << Method::Traditional << 64 << true << ZipError::TooLarge;
}

void TestZipArchive::sizeLimit()
{
    QFETCH(Method, method);
    QFETCH(int, megabytes);
    QFETCH(bool, declareLittle);
    QFETCH(ZipError, error);
    // 8 MiB, 8388608 bytes, the size of the "exactly the limit" row.
    const qint64 limit = 8 * 1024 * 1024;
    {
        // The block closes the file before makeArchive reads it.
        QFile zeros(path(Entry));
        QVERIFY(zeros.open(QIODevice::WriteOnly));
        const QByteArray megabyte(1024 * 1024, '\0');
        for (int i = 0; i < megabytes; ++i)
            QCOMPARE(zeros.write(megabyte), qint64(megabyte.size()));
    }
    const QString archive = path(QStringLiteral("bomb.zip"));
    makeArchive(method, ZipArchive::Packing::Deflate, archive);
    if (QTest::currentTestFailed())
        return;
    QFile::remove(path(Entry));
    // 64 MiB of zeros packs into less than 1 MiB.
    QVERIFY(QFileInfo(archive).size() < 1024 * 1024);
    if (declareLittle) {
        // Every declared uncompressed size becomes 4096.
        const QByteArray lying = withDeclaredSize(test::readBytes(archive), 4096);
        // Empty would mean the signatures were not found.
        QVERIFY(!lying.isEmpty());
        test::writeBytes(archive, lying);
    }

    const QString out = path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QString target = out + QStringLiteral("/Temp.mdb");
    test::writeBytes(target, "untouched");
    // The largest done the progress callback ever reported.
    qint64 mostDone = 0;
    // The callback never asks to stop, so only the limit can end the extraction early.
    const ZipResult r = ZipArchive::extractEntry(archive, Entry, target, Password, limit, [&](qint64 done, qint64) {
        mostDone = std::max(mostDone, done);
        return true;
    });
    QCOMPARE(r.error, error);
    // Progress never reports more than the limit, so writing stops there.
    QVERIFY(mostDone <= limit);
    // The output folder holds only the target: nothing partial is left beside it.
    QCOMPARE(filesIn(out), QStringList{QStringLiteral("Temp.mdb")});
    if (error == ZipError::None) {
        // At the limit, the whole entry arrives: 8388608 zero bytes.
        QVERIFY(test::readBytes(target) == QByteArray(limit, '\0'));
        return;
    }
    QCOMPARE(test::readBytes(target), QByteArray("untouched"));
    // The message names the limit as "8 MB".
    QVERIFY2(r.message().contains(QStringLiteral("8 MB")) && r.message().contains(QStringLiteral("没有使用")),
             qPrintable(r.message()));
}

// Stopped half-way, a piece of work leaves everything as it found it.
void TestZipArchive::cancel_data()
{
    QTest::addColumn<QString>("work");
    QTest::newRow("extracting") << "extract";
    QTest::newRow("replacing an entry") << "replace";
    // No archive exists for this row, so replaceEntry has to create it.
    QTest::newRow("making an archive") << "create";
}

void TestZipArchive::cancel()
{
    QFETCH(QString, work);
    const QString archive = path(QStringLiteral("Temp.zip"));
    const QString target = path(QStringLiteral("target.mdb"));
    test::writeBytes(path(Entry), "old entry");
    test::writeBytes(path(QStringLiteral("other")), "another entry");
    // For extract and replace, the archive already holds two entries; for create, there is no
    // archive.
    if (work != QLatin1String("create")) {
        QVERIFY(ZipArchive::replaceEntry(archive, Entry, path(Entry), Password).ok());
        QVERIFY(ZipArchive::replaceEntry(archive, QStringLiteral("说明.txt"), path(QStringLiteral("other")), Password)
                    .ok());
    }
    const QByteArray big = someData(4 * 1024 * 1024);
    test::writeBytes(path(QStringLiteral("big")), big);
    // Puts the 4 MiB data into Entry, so extraction has enough to report progress in steps.
    if (work == QLatin1String("extract"))
        QVERIFY(ZipArchive::replaceEntry(archive, Entry, path(QStringLiteral("big")), Password).ok());
    test::writeBytes(target, "untouched");
    // The archive's bytes and the folder's file names before the work, to compare once it has been
    // cancelled.
    const QByteArray archiveBefore = test::readBytes(archive);
    const QStringList filesBefore = filesIn(m_dir->path());

    int calls = 0;
    qint64 total = 0;
    // Goes on while done is below half of all; with all at 4194304 it first returns false once
    // done reaches 2097152.
    const ZipArchive::Progress stopHalfWay = [&](qint64 done, qint64 all) {
        ++calls;
        total = all;
        return done < all / 2;
    };
    // replace also covers the create row, since the archive is missing there.
    const ZipResult r =
        work == QLatin1String("extract")
            ? ZipArchive::extractEntry(archive, Entry, target, Password, ZipArchive::NoLimit, stopHalfWay)
            : ZipArchive::replaceEntry(archive, Entry, path(QStringLiteral("big")), Password,
                                       ZipArchive::Packing::Deflate, stopHalfWay);
    QCOMPARE(r.error, ZipError::Cancelled);
    QCOMPARE(r.message(), QStringLiteral("已取消。"));
    // More than two calls shows that progress came in several steps before the stop.
    QVERIFY2(calls > 2, qPrintable(QString::number(calls)));
    // all covers at least the 4 MiB of data.
    QVERIFY(total >= big.size());
    // No file added, none removed.
    QCOMPARE(filesIn(m_dir->path()), filesBefore);
    QCOMPARE(test::readBytes(target), QByteArray("untouched"));
    QVERIFY(test::readBytes(archive) == archiveBefore);
    // A cancelled create leaves no archive behind.
    if (work == QLatin1String("create"))
        QVERIFY(!QFile::exists(archive));
    // Carried on to the end, the same work succeeds.
    const ZipArchive::Progress goOn = [](qint64, qint64) { return true; };
    if (work == QLatin1String("extract"))
        QVERIFY(ZipArchive::extractEntry(archive, Entry, target, Password, ZipArchive::NoLimit, goOn).ok());
    else
        QVERIFY(ZipArchive::replaceEntry(archive, Entry, path(QStringLiteral("big")), Password,
                                         ZipArchive::Packing::Deflate, goOn)
                    .ok());
    // replace and create are checked by extracting the new entry.
    if (work != QLatin1String("extract"))
        QVERIFY(ZipArchive::extractEntry(archive, Entry, target, Password).ok());
    QVERIFY(test::readBytes(target) == big);
}

// Runs on a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestZipArchive)
#include "TestZipArchive.moc"
