/*
 * Checks TSettings, which reads and writes the program's settings in an INI file under the
 * program's key group. It also checks the table functions settingName, readSetting and
 * writeSetting, which give each setting its name and default. Each test points TSettings at its
 * own Brelvanto.ini in a fresh temporary folder. raw reads a value back through a separate
 * QSettings, so the stored text is checked and not only what TSettings returns. The global
 * Settings pointer is expected to name the first of several live TSettings and to be null once
 * they are gone.
 */
#include "components/SettingsStore.h"
#include "shell/SettingObjects.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace brel;

class TestSettingObjects : public QObject {
    Q_OBJECT

private slots:
    void init();
    void missingDefaultDbIsEmptyAndCreatesNothing();
    void defaultDbRoundTrip();
    void readBeginer_data();
    void readBeginer();
    void writeBeginer();
    void environmentNamesTheFile();
    void settingsTable_data();
    void settingsTable();
    void firstInstanceIsTheProgramsSettings();

private:
    // Opens a separate QSettings on the same INI file and returns the stored value as text, or an
    // empty string when the key is missing.
    QString raw(const QString &name) const { return QSettings(m_ini, QSettings::IniFormat).value(name).toString(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    // The file is not created by init, so a test can check whether reading alone creates it.
    QString m_ini;
};

void TestSettingObjects::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_ini = m_dir->filePath(QStringLiteral("Brelvanto.ini"));
}

// A missing DefaultDb reads as a null string, and reading it must not create the file.
void TestSettingObjects::missingDefaultDbIsEmptyAndCreatesNothing()
{
    TSettings settings(m_ini);
    QCOMPARE(settings.ReadDefaultDb(), QString());
    QVERIFY(!QFileInfo::exists(m_ini));
}

void TestSettingObjects::defaultDbRoundTrip()
{
    // Non-ASCII letters, quotes, a space and a percent sign check that the path comes back through
    // the INI format unchanged.
    const QString path = QStringLiteral("/home/办公室/Data/\"工作\" 50%.mdb");
    {
        // The first object is destroyed before the second is made, so the value must reach the
        // file and not only live in the first object.
        TSettings settings(m_ini);
        settings.WriteDefaultDb(path);
    }
    TSettings again(m_ini);
    QCOMPARE(again.ReadDefaultDb(), path);
    QCOMPARE(raw(QStringLiteral("Software/Quorvane/Brelvanto/DefaultDb")), path);
}

void TestSettingObjects::readBeginer_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid = missing
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("storedAfter");
    // Reading Beginer stores 0 whenever the value is missing or is not a whole number, so "1.5",
    // "abc" and an empty string all read as 0 and are stored as 0 afterwards.
    QTest::newRow("missing is created with 0") << QVariant() << 0 << "0";
    QTest::newRow("one") << QVariant(1) << 1 << "1";
    QTest::newRow("zero") << QVariant(0) << 0 << "0";
    QTest::newRow("not a number is repaired") << QVariant(QStringLiteral("abc")) << 0 << "0";
    QTest::newRow("a fraction is repaired") << QVariant(QStringLiteral("1.5")) << 0 << "0";
    QTest::newRow("empty is repaired") << QVariant(QString()) << 0 << "0";
}

void TestSettingObjects::readBeginer()
{
    QFETCH(QVariant, stored);
    QFETCH(int, expected);
    QFETCH(QString, storedAfter);
    const QString key = QStringLiteral("Software/Quorvane/Brelvanto/Beginer");
    // An invalid variant leaves the key absent, for the "missing" row.
    if (stored.isValid())
        QSettings(m_ini, QSettings::IniFormat).setValue(key, stored);
    TSettings settings(m_ini);
    QCOMPARE(settings.ReadBeginer(), expected);
    QCOMPARE(raw(key), storedAfter);
}

void TestSettingObjects::writeBeginer()
{
    // Writing 1 must show at once through ReadBeginer and be stored as the text 1.
    TSettings settings(m_ini);
    settings.WriteBeginer(1);
    QCOMPARE(settings.ReadBeginer(), 1);
    QCOMPARE(raw(QStringLiteral("Software/Quorvane/Brelvanto/Beginer")), QStringLiteral("1"));
}

void TestSettingObjects::environmentNamesTheFile()
{
    // The old value is kept so the variable can be put back, or removed if it was unset, once the
    // object is gone.
    const QByteArray previous = qgetenv("BRELVANTO_SETTINGS");
    qputenv("BRELVANTO_SETTINGS", m_ini.toLocal8Bit());
    {
        // With no file given, TSettings takes its file from BRELVANTO_SETTINGS.
        TSettings settings;
        settings.WriteDefaultDb(QStringLiteral("/x.mdb"));
        QCOMPARE(QFileInfo(settings.fileName()).absoluteFilePath(), QFileInfo(m_ini).absoluteFilePath());
    }
    // The environment is restored before the last check, so later tests see the original variable
    // whether or not that check passes.
    if (previous.isNull())
        qunsetenv("BRELVANTO_SETTINGS");
    else
        qputenv("BRELVANTO_SETTINGS", previous);
    QCOMPARE(raw(QStringLiteral("Software/Quorvane/Brelvanto/DefaultDb")), QStringLiteral("/x.mdb"));
}

void TestSettingObjects::settingsTable_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored"); // "-" for none
    QTest::addColumn<QVariant>("read");
    // Each row gives the setting, its key under the program group, the text stored before reading
    // ("-" for none), and what readSetting must return.
    const auto row = [](Setting s, const char *name, const char *stored, const QVariant &read) {
        QTest::addRow("%s stored '%s'", name, stored)
            << int(s) << QString::fromLatin1(name) << QString::fromUtf8(stored) << read;
    };
    row(Setting::DefaultDb, "DefaultDb", "-", QString());
    row(Setting::DefaultDb, "DefaultDb", "/d/例子.mdb", QStringLiteral("/d/例子.mdb"));
    row(Setting::Beginer, "Beginer", "-", 0);
    row(Setting::WebServer, "WebServer", "-", QStringLiteral("http://www.quorvane.com"));
    // A stored value of blanks also falls back to the default.
    row(Setting::WebServer, "WebServer", "  ", QStringLiteral("http://www.quorvane.com"));
    row(Setting::WebServer, "WebServer", "http://127.0.0.1:8080", QStringLiteral("http://127.0.0.1:8080"));
    row(Setting::HttpTimeout, "HttpTimeout", "-", 10000);
    // A stored value comes back as the stored string: the expected value here is the text 2500,
    // while the default is the int 10000.
    row(Setting::HttpTimeout, "HttpTimeout", "2500", QStringLiteral("2500"));
    row(Setting::FtpPassive, "FtpPassive", "-", false);
    row(Setting::FtpPassive, "FtpPassive", "1", QStringLiteral("1"));
    row(Setting::BackupFolder, "BackupFolder", "-", QStringLiteral("Data/Backup"));
    row(Setting::BackupFolder, "BackupFolder", "/media/u盘/备份", QStringLiteral("/media/u盘/备份"));
    row(Setting::BackupAtExit, "BackupAtExit", "-", false);
    row(Setting::BackupDaily, "BackupDaily", "-", 7);
    row(Setting::BackupDaily, "BackupDaily", "10", QStringLiteral("10"));
    row(Setting::BackupWeekly, "BackupWeekly", "-", 4);
    row(Setting::BackupDay, "BackupDay", "-", QString());
    row(Setting::BackupNote, "BackupNote", "-", QString());
}

void TestSettingObjects::settingsTable()
{
    QFETCH(int, setting);
    QFETCH(QString, name);
    QFETCH(QString, stored);
    QFETCH(QVariant, read);
    // One table names each setting under the program's root, and a missing
    // or blank value reads as its default.
    QCOMPARE(settingName(Setting(setting)), name);
    QSettings store(m_ini, QSettings::IniFormat);
    // A "-" leaves the key unset, so the default is read.
    if (stored != QLatin1String("-"))
        store.setValue(QStringLiteral("Software/Quorvane/Brelvanto/") + name, stored);
    QCOMPARE(readSetting(Setting(setting), store), read);
    // Every setting is then written with the same text x, which must land under the same key name.
    writeSetting(Setting(setting), QStringLiteral("x"), store);
    QCOMPARE(store.value(QStringLiteral("Software/Quorvane/Brelvanto/") + name).toString(), QStringLiteral("x"));
}

// Settings must be null before any TSettings exists, point at the first of two live objects and
// not at the second, and be null again after both are destroyed.
void TestSettingObjects::firstInstanceIsTheProgramsSettings()
{
    QCOMPARE(Settings, nullptr);
    {
        TSettings first(m_ini);
        TSettings second(m_ini);
        QCOMPARE(Settings, &first);
    }
    QCOMPARE(Settings, nullptr);
}

QTEST_GUILESS_MAIN(TestSettingObjects)
#include "TestSettingObjects.moc"
