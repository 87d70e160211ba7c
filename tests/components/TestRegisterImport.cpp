/*
 * Tests RegisterImport, which checks the rows of a SheetTable read from a CSV file or workbook and
 * writes them into a register table such as TbRental, TbSale, TbQBuy or TbQRental. Before each
 * test, init copies a blank template to a fresh working file, adds one district and one layout
 * text, logs in as a clerk and turns automatic receipt numbering off; cleanup drops the data
 * module, the directory and the globals again. The calls go in a fixed order: prepare checks a
 * sheet against a caption-to-field mapping and gives each row a verdict, its refusals, any
 * duplicate and any unknown lookup texts. The caller may then choose per row or per text with
 * setImportDuplicate and setAddLookup, and commit writes the rows and one log entry, with an
 * optional progress callback that can cancel. proposeMapping and rememberMapping turn captions
 * into fields per register, and reportCsv lists the outcome of each row after a commit.
 */
#include "components/RegisterImport.h"
#include "components/SpreadsheetReader.h"
#include "datastore/DataModule.h"
#include "datastore/Globalvar.h"
#include "datastore/Money.h"
#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <xlsxwriter.h>

using namespace brel;

namespace {

using Cells = QStringList;

/// A sheet as a reader gives it: the header and rows numbered from 2.
SheetTable sheetOf(const QStringList &header, const QList<Cells> &rows)
{
    // The header takes sheet row 1, so data rows are numbered from 2: three rows get 2, 3 and 4,
    // the numbers reportListsEveryRow reads back in its first column.
    SheetTable sheet;
    sheet.header = header;
    sheet.headerRowNumber = 1;
    sheet.rows = rows;
    for (int i = 0; i < rows.size(); ++i)
        sheet.rowNumbers << i + 2;
    return sheet;
}

// Captions in sheet column order: 0 receipt, 1 address, 2 area, 3 floor, 4 rent, 5 district, 6
// completion date, 7 contact, 8 phone, 9 keys; the data rows below change cells by these indices.
const QStringList RentalHeader = {QStringLiteral("收件号"),   QStringLiteral("房屋地址"), QStringLiteral("建筑面积"),
                                  QStringLiteral("楼层"),     QStringLiteral("租金"),     QStringLiteral("区域"),
                                  QStringLiteral("竣工日期"), QStringLiteral("联系人"),   QStringLiteral("联系人电话"),
                                  QStringLiteral("钥匙")};
// Kept parallel to RentalHeader: the field at index i takes the caption at index i, so the rent
// caption at 4 feeds ZJ, the field a missing rent is refused under.
const QStringList RentalMapping = {QStringLiteral("SJH"),  QStringLiteral("FWDZ"), QStringLiteral("JZMJ"),
                                   QStringLiteral("LC"),   QStringLiteral("ZJ"),   QStringLiteral("QY"),
                                   QStringLiteral("JGRQ"), QStringLiteral("LXR"),  QStringLiteral("LXRDH1"),
                                   QStringLiteral("YS")};

/// A rental row of RentalHeader whose district the blank file knows.
Cells rentalRow(const QString &receipt, const QString &address, const QString &phone)
{
    // The district cell is left empty, so the row needs no lookup; tests that want a district set
    // cells[5] themselves.
    return {receipt,
            address,
            QStringLiteral("85.5"),
            QStringLiteral("3"),
            QStringLiteral("1500"),
            QString(),
            QStringLiteral("2010-05-01"),
            QStringLiteral("王先生"),
            phone,
            QStringLiteral("是")};
}

} // namespace

// Each test runs on its own copy of the blank file, so rows, lookups and log entries written by
// one test never reach the next.
class TestRegisterImport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cellsAreCheckedAsTheWindowChecks_data();
    void cellsAreCheckedAsTheWindowChecks();
    void storedRowsAreWhatTheWindowWouldStore();
    void duplicatesAreFoundAndChosenPerRow_data();
    void duplicatesAreFoundAndChosenPerRow();
    void unknownLookupTextsAreAddedOnlyByTheAdministrator_data();
    void unknownLookupTextsAreAddedOnlyByTheAdministrator();
    void cancelHalfWayWritesNothing();
    void captionsAreMappedAndRemembered();
    void reportListsEveryRow();
    void filesOfEveryKindImport_data();
    void filesOfEveryKindImport();
    void hundredThousandRowsImport();

private:
    // Runs a query that must name its single counted column N and returns that count.
    qint64 count(const QString &sql) const;
    // Adds a register row from another branch whose receipt, address and telephone the duplicate
    // checks compare against; on a fresh file it gets ID 1, which the tests skip with ID>1.
    void seedRental(const QString &receipt, const QString &address, const QString &phone);
    void logInAs(int id);

    // Holds the blank template, made once for the whole run and copied by init.
    QTemporaryDir m_templates;
    // A pointer so cleanup can remove the per-test directory after the data module has let go of
    // the working file in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TDM> m_dm;
};

void TestRegisterImport::initTestCase()
{
    // Without a usable temporary directory no test can have a working file, so the run stops here.
    QVERIFY(m_templates.isValid());
    test::makeBlankFile(m_templates.filePath(QStringLiteral("blank.mdb")));
}

void TestRegisterImport::init()
{
    // Clears the user and options a previous test left, before anything here reads them.
    clearGlobals();
    m_dir = std::make_unique<QTemporaryDir>();
    // Points the settings file into the per-test directory, so mappings remembered by one test are
    // gone when the directory is removed.
    qputenv("BRELVANTO_SETTINGS", m_dir->filePath(QStringLiteral("settings.ini")).toLocal8Bit());
    const QString file = m_dir->filePath(QStringLiteral("导入.mdb"));
    QVERIFY(QFile::copy(m_templates.filePath(QStringLiteral("blank.mdb")), file));
    m_dm = std::make_unique<TDM>();
    QVERIFY(m_dm->OpenWorkingFile(file, true));
    // 南山区 is the district a row may name and still be ready; any other district text counts as
    // unknown.
    m_dm->ExecSql(Sql("INSERT INTO TbArea (QY) VALUES ('南山区')"));
    // A layout text, as the large workbook writes into its 房型 column.
    m_dm->ExecSql(Sql("INSERT INTO TbStyle (FX) VALUES ('两室一厅')"));
    // Tests run as the clerk by default; only id 1 may add unknown lookup texts.
    logInAs(2);
    // Receipt numbers are typed by hand unless a test turns numbering on, so a blank receipt is
    // refused.
    SysOptions.ZDSJH = false;
}

void TestRegisterImport::cleanup()
{
    // The data module goes first so the working file is closed before its directory is deleted.
    m_dm.reset();
    m_dir.reset();
    qunsetenv("BRELVANTO_SETTINGS");
    clearGlobals();
}

// Id 1 is the administrator; both users belong to 东门店, the branch commit stamps into new rows.
void TestRegisterImport::logInAs(int id)
{
    CurrentUser.Id = id;
    CurrentUser.YHXM = id == 1 ? QStringLiteral("admin") : QStringLiteral("张丽");
    CurrentUser.SSFD = QStringLiteral("东门店");
}

qint64 TestRegisterImport::count(const QString &sql) const
{
    return m_dm->GetValue(Sql(sql), QStringLiteral("N")).toLongLong();
}

void TestRegisterImport::seedRental(const QString &receipt, const QString &address, const QString &phone)
{
    // The branch and entering user differ from the logged-in clerk's, so the seeded row is told
    // apart from imported ones.
    m_dm->ExecSql(
        Sql("INSERT INTO TbRental (SJH, FWDZ, LXRDH1, LXR, ZJ, SSFD, LRR) VALUES (?,?,?,'李','1000','西门店','李娜')",
            {receipt, address, phone}));
}

// Each row checks one sheet row against a register: which fields are refused and how some of the
// accepted cells are converted.
void TestRegisterImport::cellsAreCheckedAsTheWindowChecks_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<QStringList>("mapping");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<bool>("autoNumbers");
    // Compared after sorting, so the order in which refusals are found does not matter.
    QTest::addColumn<QStringList>("refusedFields"); ///< empty: the row is ready
    QTest::addColumn<QVariantMap>("stored");        ///< a few fields as they would be stored

    const QString rental = QStringLiteral("TbRental");
    // Starts from a good rental row and overwrites the cells given as (column index, text) pairs.
    auto row = [](std::initializer_list<std::pair<int, QString>> changes) {
        Cells cells = rentalRow(QStringLiteral("A001"), QStringLiteral("深圳市南山区科技园一街 8 号"),
                                QStringLiteral("13800000000"));
        for (const auto &[column, text] : changes)
            cells[column] = text;
        return cells;
    };
    // Area becomes Money, floor an integer, the date a QDate and 是 for keys true.
    QTest::newRow("a good row, typed") << rental << RentalHeader << RentalMapping << row({}) << false << QStringList()
                                       << QVariantMap{
                                              {QStringLiteral("JZMJ"), QVariant::fromValue(Money::fromDouble(85.5))},
                                              {QStringLiteral("LC"), 3},
                                              {QStringLiteral("JGRQ"), QDate(2010, 5, 1)},
                                              {QStringLiteral("YS"), true}};
    QTest::newRow("rent missing") << rental << RentalHeader << RentalMapping << row({{4, QString()}}) << false
                                  << QStringList{QStringLiteral("ZJ")} << QVariantMap();
    // A contact of blanks alone counts as missing.
    QTest::newRow("contact missing") << rental << RentalHeader << RentalMapping << row({{7, QStringLiteral("  ")}})
                                     << false << QStringList{QStringLiteral("LXR")} << QVariantMap();
    QTest::newRow("receipt number missing, numbering by hand")
        << rental << RentalHeader << RentalMapping << row({{0, QString()}}) << false
        << QStringList{QStringLiteral("SJH")} << QVariantMap();
    // With automatic numbering the same blank receipt is no fault; commit fills it in.
    QTest::newRow("receipt number missing, automatic numbering")
        << rental << RentalHeader << RentalMapping << row({{0, QString()}}) << true << QStringList() << QVariantMap();
    // The currency sign and thousands separators are dropped: ¥1,500.00 is stored as 1500.
    QTest::newRow("rent with thousands and a currency sign")
        << rental << RentalHeader << RentalMapping << row({{4, QStringLiteral("¥1,500.00")}}) << false << QStringList()
        << QVariantMap{{QStringLiteral("ZJ"), QVariant::fromValue(Money::fromInt(1500))}};
    QTest::newRow("rent in words") << rental << RentalHeader << RentalMapping << row({{4, QStringLiteral("一千五")}})
                                   << false << QStringList{QStringLiteral("ZJ")} << QVariantMap();
    // A floor must be a whole number.
    QTest::newRow("floor with a fraction")
        << rental << RentalHeader << RentalMapping << row({{3, QStringLiteral("3.5")}}) << false
        << QStringList{QStringLiteral("LC")} << QVariantMap();
    // A bare number is read as a spreadsheet day count: 45292 is 2024-01-01.
    QTest::newRow("date as a day number")
        << rental << RentalHeader << RentalMapping << row({{6, QStringLiteral("45292")}}) << false << QStringList()
        << QVariantMap{{QStringLiteral("JGRQ"), QDate(2024, 1, 1)}};
    QTest::newRow("date as Chinese text")
        << rental << RentalHeader << RentalMapping << row({{6, QStringLiteral("2009年12月31日")}}) << false
        << QStringList() << QVariantMap{{QStringLiteral("JGRQ"), QDate(2009, 12, 31)}};
    QTest::newRow("date with slashes") << rental << RentalHeader << RentalMapping
                                       << row({{6, QStringLiteral("2009/2/3")}}) << false << QStringList()
                                       << QVariantMap{{QStringLiteral("JGRQ"), QDate(2009, 2, 3)}};
    // 2023 is not a leap year, so 29 February is refused rather than moved to March.
    QTest::newRow("a day that does not exist")
        << rental << RentalHeader << RentalMapping << row({{6, QStringLiteral("2023-02-29")}}) << false
        << QStringList{QStringLiteral("JGRQ")} << QVariantMap();
    QTest::newRow("a year alone is no date")
        << rental << RentalHeader << RentalMapping << row({{6, QStringLiteral("2005")}}) << false
        << QStringList{QStringLiteral("JGRQ")} << QVariantMap();
    // One character over the address limit of 100; the next row shows that exactly 100 are
    // accepted, so the limit counts characters.
    QTest::newRow("address too long") << rental << RentalHeader << RentalMapping
                                      << row({{1, QString(101, QChar(0x8def))}}) << false
                                      << QStringList{QStringLiteral("FWDZ")} << QVariantMap();
    QTest::newRow("address of exactly the size")
        << rental << RentalHeader << RentalMapping << row({{1, QString(100, QChar(0x8def))}}) << false << QStringList()
        << QVariantMap();
    QTest::newRow("keys neither yes nor no")
        << rental << RentalHeader << RentalMapping << row({{9, QStringLiteral("也许")}}) << false
        << QStringList{QStringLiteral("YS")} << QVariantMap();
    // A row keeps every refusal it has, not just the first: floor, contact and rent here.
    QTest::newRow("every fault of a row is named")
        << rental << RentalHeader << RentalMapping << row({{3, QStringLiteral("三")}, {4, QString()}, {7, QString()}})
        << false << QStringList{QStringLiteral("LC"), QStringLiteral("LXR"), QStringLiteral("ZJ")} << QVariantMap();
    // A sale without a mapped price is refused under SJ, the field the sheet lacks.
    QTest::newRow("a sale needs its price")
        << QStringLiteral("TbSale") << QStringList{QStringLiteral("收件号"), QStringLiteral("联系人")}
        << QStringList{QStringLiteral("SJH"), QStringLiteral("LXR")}
        << Cells{QStringLiteral("S1"), QStringLiteral("赵")} << false << QStringList{QStringLiteral("SJ")}
        << QVariantMap();
    QTest::newRow("a request to buy with its price")
        << QStringLiteral("TbQBuy")
        << QStringList{QStringLiteral("收件号"), QStringLiteral("售价"), QStringLiteral("联系人")}
        << QStringList{QStringLiteral("SJH"), QStringLiteral("SJ"), QStringLiteral("LXR")}
        << Cells{QStringLiteral("Q1"), QStringLiteral("120"), QStringLiteral("赵")} << false << QStringList()
        << QVariantMap{{QStringLiteral("SJ"), QVariant::fromValue(Money::fromInt(120))}};
    // A request to rent without a contact column is refused under LXR.
    QTest::newRow("a request to rent without a contact")
        << QStringLiteral("TbQRental") << QStringList{QStringLiteral("收件号"), QStringLiteral("租金")}
        << QStringList{QStringLiteral("SJH"), QStringLiteral("ZJ")}
        << Cells{QStringLiteral("Q2"), QStringLiteral("2000")} << false << QStringList{QStringLiteral("LXR")}
        << QVariantMap();
}

void TestRegisterImport::cellsAreCheckedAsTheWindowChecks()
{
    QFETCH(QString, table);
    QFETCH(QStringList, header);
    QFETCH(QStringList, mapping);
    QFETCH(QStringList, cells);
    QFETCH(bool, autoNumbers);
    QFETCH(QStringList, refusedFields);
    QFETCH(QVariantMap, stored);

    // Set before the import is made, since the receipt check depends on the numbering option.
    SysOptions.ZDSJH = autoNumbers;
    RegisterImport import(*m_dm->DbBase, table);
    // A sheet of exactly one row, so the checks below concern that row alone.
    QVERIFY(import.prepare(sheetOf(header, {cells}), mapping));
    QCOMPARE(import.rows().size(), 1);
    const ImportRow &row = import.rows().first();
    QStringList refused;
    for (const ImportCellNote &note : row.refusals) {
        refused << note.field;
        // Each refusal needs its message; the field name is shown if one is empty.
        QVERIFY2(!note.message.isEmpty(), qPrintable(note.field));
    }
    refused.sort();
    QCOMPARE(refused, refusedFields);
    // A row with no refusals is Ready; any refusal makes it Refused.
    QCOMPARE(import.verdict(0), refusedFields.isEmpty() ? ImportRow::Verdict::Ready : ImportRow::Verdict::Refused);
    // Only the fields the data row lists are compared; other converted values go unchecked.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        QCOMPARE(row.values.value(it.key()), it.value());
}

void TestRegisterImport::storedRowsAreWhatTheWindowWouldStore()
{
    // Numbering on, so the two blank receipts are filled in at commit.
    SysOptions.ZDSJH = true;
    // A number typed into an older row lies where the numbering goes next.
    m_dm->ExecSql(Sql("INSERT INTO TbRental (SJH, LXR, ZJ) VALUES ('00000002','李','1')"));
    // Counted first, so the check after commit can see that exactly one entry was added.
    const qint64 before = count(QStringLiteral("SELECT COUNT(*) AS N FROM TbLog"));
    RegisterImport import(*m_dm->DbBase, QStringLiteral("TbRental"));
    // Blank, typed, blank: numbered rows and a typed row mixed in one sheet.
    const SheetTable sheet = sheetOf(
        RentalHeader, {rentalRow(QString(), QStringLiteral("深圳市南山区科技园一街八号院"), QStringLiteral("1")),
                       rentalRow(QStringLiteral("B7"), QStringLiteral("罗湖区"), QStringLiteral("2")),
                       rentalRow(QString(), QStringLiteral("福田区"), QStringLiteral("3"))});
    QVERIFY(import.prepare(sheet, RentalMapping));
    // The file name is passed so the log entry can name it.
    const Result<ImportSummary> done = import.commit(QStringLiteral("房源.xlsx"));
    QVERIFY2(done, qPrintable(done.message()));
    QCOMPARE(done->imported, 3);

    // Checks the fields commit fills without a sheet cell: entering user, entry and payment dates
    // of today, branch, status '00', zero amounts and DGDZ derived from FWDZ by MakeRoughAddress.
    auto st = m_dm->DbBase->prepare(Sql("SELECT SJH, LRR, LRRQ, SSFD, ZTW, CZJG, YJJE, JFRQ, DGDZ, FWDZ FROM TbRental "
                                        "WHERE ID>1 ORDER BY ID"));
    QStringList receipts;
    while (st->step()) {
        receipts << st->value(0).toString();
        QCOMPARE(st->value(1).toString(), QStringLiteral("张丽"));
        // The first ten characters are the date part of the stored date and time.
        QCOMPARE(QDate::fromString(st->value(2).toString().left(10), Qt::ISODate), QDate::currentDate());
        QCOMPARE(st->value(3).toString(), QStringLiteral("东门店"));
        QCOMPARE(st->value(4).toString(), QStringLiteral("00"));
        QCOMPARE(st->value(5).toDouble(), 0.0);
        QCOMPARE(st->value(6).toDouble(), 0.0);
        QCOMPARE(QDate::fromString(st->value(7).toString().left(10), Qt::ISODate), QDate::currentDate());
        QCOMPARE(st->value(8).toString(), MakeRoughAddress(st->value(9).toString()));
    }
    // The next numbers after the largest ID (1), passing over the one taken.
    QCOMPARE(receipts, (QStringList{QStringLiteral("00000003"), QStringLiteral("B7"), QStringLiteral("00000004")}));
    // The number given at commit is written back into the import row as well.
    QCOMPARE(import.rows().at(0).receiptNo, QStringLiteral("00000003"));

    // One log entry for the whole commit, not one per row.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS N FROM TbLog")), before + 1);
    // The entry holds the count of imported rows and the file name.
    const QString logged = m_dm->GetValue(Sql("SELECT XXQK FROM TbLog WHERE CZHD='导入数据'"), QStringLiteral("XXQK"));
    QVERIFY2(logged.contains(QStringLiteral("导入 3 条")) && logged.contains(QStringLiteral("房源.xlsx")),
             qPrintable(logged));
}

void TestRegisterImport::duplicatesAreFoundAndChosenPerRow_data()
{
    // Each case checks a sheet against the seeded row (receipt R100, the same address and
    // telephone) and says per row whether it is a duplicate.
    QTest::addColumn<QList<Cells>>("rows");
    QTest::addColumn<bool>("importThem");
    QTest::addColumn<QList<bool>>("duplicates");
    QTest::addColumn<QStringList>("storedReceipts"); ///< of the rows written, in order

    const QString here = QStringLiteral("宝安区新安街道 1 号"), phone = QStringLiteral("13900000000");
    // Lowercase r100 matches R100: receipt numbers compare without case.
    QTest::newRow("receipt number of the register, skipped")
        << QList<Cells>{rentalRow(QStringLiteral("r100"), QStringLiteral("别处"), QStringLiteral("1"))} << false
        << QList<bool>{true} << QStringList();
    // Imported anyway, a receipt duplicate gets a new automatic number, 00000002, though numbering
    // is off.
    QTest::newRow("receipt number of the register, imported under a new one")
        << QList<Cells>{rentalRow(QStringLiteral("R100"), QStringLiteral("别处"), QStringLiteral("1"))} << true
        << QList<bool>{true} << QStringList{QStringLiteral("00000002")};
    // A match on address and telephone keeps the row's own receipt when imported.
    QTest::newRow("address and telephone of the register, imported as they are")
        << QList<Cells>{rentalRow(QStringLiteral("N1"), here, phone)} << true << QList<bool>{true}
        << QStringList{QStringLiteral("N1")};
    // The address alone is no duplicate; the telephone must match as well.
    QTest::newRow("same address, other telephone: no duplicate")
        << QList<Cells>{rentalRow(QStringLiteral("N1"), here, QStringLiteral("1"))} << false << QList<bool>{false}
        << QStringList{QStringLiteral("N1")};
    // The second row duplicates the first in the same sheet, not a stored row; skipping it leaves
    // x9 alone.
    QTest::newRow("one receipt number twice in the sheet, either case")
        << QList<Cells>{rentalRow(QStringLiteral("x9"), QStringLiteral("甲"), QStringLiteral("1")),
                        rentalRow(QStringLiteral("X9"), QStringLiteral("乙"), QStringLiteral("2"))}
        << false << QList<bool>{false, true} << QStringList{QStringLiteral("x9")};
    QTest::newRow("one address and telephone twice in the sheet, both imported")
        << QList<Cells>{rentalRow(QStringLiteral("M1"), QStringLiteral("甲"), QStringLiteral("1")),
                        rentalRow(QStringLiteral("M2"), QStringLiteral("甲"), QStringLiteral("1"))}
        << true << QList<bool>{false, true} << QStringList{QStringLiteral("M1"), QStringLiteral("M2")};
}

// Each case runs on a fresh file, so the seeded row is ID 1 and imported rows follow it.
void TestRegisterImport::duplicatesAreFoundAndChosenPerRow()
{
    QFETCH(QList<Cells>, rows);
    QFETCH(bool, importThem);
    QFETCH(QList<bool>, duplicates);
    QFETCH(QStringList, storedReceipts);

    seedRental(QStringLiteral("R100"), QStringLiteral("宝安区新安街道 1 号"), QStringLiteral("13900000000"));
    RegisterImport import(*m_dm->DbBase, QStringLiteral("TbRental"));
    QVERIFY(import.prepare(sheetOf(RentalHeader, rows), RentalMapping));
    for (int i = 0; i < rows.size(); ++i) {
        // A row's verdict is Duplicate exactly when duplicateOf names what it matches.
        QCOMPARE(import.verdict(i) == ImportRow::Verdict::Duplicate, duplicates.at(i));
        QCOMPARE(import.rows().at(i).duplicateOf.isEmpty(), !duplicates.at(i));
        // The choice is made only for duplicates; the other rows keep their default.
        if (duplicates.at(i))
            import.setImportDuplicate(i, importThem);
    }
    const Result<ImportSummary> done = import.commit(QStringLiteral("重复.csv"));
    QVERIFY(done);
    QCOMPARE(done->imported, storedReceipts.size());
    // Skipped counts only the duplicates left out; with importThem nothing is skipped.
    QCOMPARE(done->skipped, importThem ? 0 : int(std::count(duplicates.cbegin(), duplicates.cend(), true)));
    QStringList stored;
    // ID>1 leaves out the seeded row.
    auto st = m_dm->DbBase->prepare(Sql("SELECT SJH FROM TbRental WHERE ID>1 ORDER BY ID"));
    while (st->step())
        stored << st->value(0).toString();
    QCOMPARE(stored, storedReceipts);
}

void TestRegisterImport::unknownLookupTextsAreAddedOnlyByTheAdministrator_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<bool>("add");
    QTest::addColumn<int>("imported");
    // The district list has 前海 only when the administrator chose to add it.
    QTest::addColumn<int>("added"); ///< rows of the district list with the new text afterwards

    // 1 is the administrator and 2 the clerk.
    QTest::newRow("administrator adds") << 1 << true << 2 << 1;
    QTest::newRow("administrator leaves it out") << 1 << false << 1 << 0;
    QTest::newRow("clerk may not add") << 2 << true << 1 << 0;
}

void TestRegisterImport::unknownLookupTextsAreAddedOnlyByTheAdministrator()
{
    QFETCH(int, user);
    QFETCH(bool, add);
    QFETCH(int, imported);
    QFETCH(int, added);

    logInAs(user);
    // 南山区 was added in init, so this row is ready; 前海 is unknown.
    Cells known = rentalRow(QStringLiteral("L1"), QStringLiteral("甲"), QStringLiteral("1"));
    known[5] = QStringLiteral("南山区");
    Cells unknown = rentalRow(QStringLiteral("L2"), QStringLiteral("乙"), QStringLiteral("2"));
    unknown[5] = QStringLiteral("前海");
    RegisterImport import(*m_dm->DbBase, QStringLiteral("TbRental"));
    QVERIFY(import.prepare(sheetOf(RentalHeader, {known, unknown}), RentalMapping));
    // An unknown text is listed once, with the value to add.
    QCOMPARE(import.unknownLookups().size(), 1);
    QCOMPARE(import.unknownLookups().first().value, QStringLiteral("前海"));
    // Until its text is added, the row naming it is refused, and its refusal names the text.
    QCOMPARE(import.verdict(1), ImportRow::Verdict::Refused);
    QVERIFY(import.refusalsOf(1).join(QString()).contains(QStringLiteral("前海")));
    import.setAddLookup(0, add);
    const Result<ImportSummary> done = import.commit(QStringLiteral("区域.csv"));
    QVERIFY(done);
    // Two rows only when the text was added: the known row goes in in every case, so imported-1
    // rows carry 前海.
    QCOMPARE(done->imported, imported);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS N FROM TbArea WHERE QY='前海'")), qint64(added));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS N FROM TbRental WHERE QY='前海'")), qint64(imported - 1));
}

// All 3000 rows need the new district, so a cancel must also undo the district's addition.
void TestRegisterImport::cancelHalfWayWritesNothing()
{
    // As administrator, so the unknown district is added and the rows become ready.
    logInAs(1);
    QList<Cells> rows;
    for (int i = 0; i < 3000; ++i) {
        Cells cells = rentalRow(QStringLiteral("C%1").arg(i), QStringLiteral("地址%1").arg(i), QStringLiteral("1"));
        cells[5] = QStringLiteral("新区");
        rows << cells;
    }
    RegisterImport import(*m_dm->DbBase, QStringLiteral("TbRental"));
    QVERIFY(import.prepare(sheetOf(RentalHeader, rows), RentalMapping));
    import.setAddLookup(0, true);
    const qint64 logBefore = count(QStringLiteral("SELECT COUNT(*) AS N FROM TbLog"));
    qint64 reached = 0;
    // The callback gets the rows written so far; returning false once 1500 are written cancels.
    const Result<ImportSummary> done = import.commit(QStringLiteral("半途.csv"), [&](qint64 written, qint64) {
        reached = written;
        return written < 1500;
    });
    // A cancel makes the commit fail, and the failure is recognised as a cancel.
    QVERIFY(!done);
    QVERIFY(SpreadsheetReader::wasCancelled(done));
    // At least 1500, since the callback may be called after several rows at once.
    QVERIFY(reached >= 1500);
    // After the cancel no row, no added district and no log entry remain, though half the rows had
    // been written.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS N FROM TbRental")), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS N FROM TbArea WHERE QY='新区'")), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS N FROM TbLog")), logBefore);

    // The same import runs to its end afterwards.
    const Result<ImportSummary> again = import.commit(QStringLiteral("半途.csv"));
    QVERIFY(again);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS N FROM TbRental")), 3000);
}

void TestRegisterImport::captionsAreMappedAndRemembered()
{
    const QString table = QStringLiteral("TbRental");
    // Captions with blanks around them, units in brackets, one unknown caption, a field name typed
    // as a caption, and the contact caption after it.
    const QStringList header = {
        QStringLiteral("收件号"),   QStringLiteral(" 房屋地址 "), QStringLiteral("建筑面积（平方米）"),
        QStringLiteral("电话"),     QStringLiteral("户型"),       QStringLiteral("租金(元/月)"),
        QStringLiteral("不认识的"), QStringLiteral("LXR"),        QStringLiteral("联系人")};
    // Blanks and bracketed units are ignored, 电话 means LXRDH1, the unknown caption gets none, and
    // 联系人 gets none because LXR is already taken by the caption before it.
    QCOMPARE(
        RegisterImport::proposeMapping(table, header),
        (QStringList{QStringLiteral("SJH"), QStringLiteral("FWDZ"), QStringLiteral("JZMJ"), QStringLiteral("LXRDH1"),
                     QStringLiteral("FX"), QStringLiteral("ZJ"), QString(), QStringLiteral("LXR"), QString()}));
    // A field of the deal is not typed on a new row: never offered.
    QCOMPARE(RegisterImport::proposeMapping(table, {QStringLiteral("承租价格")}), QStringList{QString()});

    // The choice changes a proposed field, clears one and maps the unknown caption; once
    // remembered, the same header gets it back.
    QStringList chosen = RegisterImport::proposeMapping(table, header);
    chosen[3] = QStringLiteral("LXRDH2");
    chosen[4].clear();
    chosen[6] = QStringLiteral("CZFBZ1");
    RegisterImport::rememberMapping(table, header, chosen);
    QCOMPARE(RegisterImport::proposeMapping(table, header), chosen);
    // Remembered per register.
    QCOMPARE(RegisterImport::proposeMapping(QStringLiteral("TbQRental"), {QStringLiteral("电话")}),
             QStringList{QStringLiteral("LXRDH1")});
}

void TestRegisterImport::reportListsEveryRow()
{
    // Seeded so that the first sheet row is a duplicate; left at its default, it is skipped.
    seedRental(QStringLiteral("R1"), QStringLiteral("甲"), QStringLiteral("1"));
    Cells refused = rentalRow(QStringLiteral("R3"), QStringLiteral("丙"), QStringLiteral("3"));
    // Rent given as text is refused.
    refused[4] = QStringLiteral("面议");
    RegisterImport import(*m_dm->DbBase, QStringLiteral("TbRental"));
    QVERIFY(import.prepare(
        sheetOf(RentalHeader, {rentalRow(QStringLiteral("R1"), QStringLiteral("甲"), QStringLiteral("1")),
                               rentalRow(QStringLiteral("R2"), QStringLiteral("乙"), QStringLiteral("2")), refused}),
        RentalMapping));
    QVERIFY(import.commit(QStringLiteral("结果.csv")));
    const QByteArray report = import.reportCsv();
    // Starts with the UTF-8 byte-order mark.
    QVERIFY(report.startsWith("\xEF\xBB\xBF"));
    // Read back through the same CSV reader the import uses.
    const SheetTable back = *SpreadsheetReader::readCsvBytes(report);
    QCOMPARE(back.header, (QStringList{QStringLiteral("行号"), QStringLiteral("结果"), QStringLiteral("收件号"),
                                       QStringLiteral("说明")}));
    QCOMPARE(back.rows.size(), 3);
    // Rows keep sheet order, each with its sheet row number, outcome and receipt.
    QCOMPARE(back.rows.at(0).mid(0, 3),
             (QStringList{QStringLiteral("2"), QStringLiteral("已跳过"), QStringLiteral("R1")}));
    QCOMPARE(back.rows.at(1).mid(0, 3),
             (QStringList{QStringLiteral("3"), QStringLiteral("已导入"), QStringLiteral("R2")}));
    QCOMPARE(back.rows.at(2).mid(0, 3),
             (QStringList{QStringLiteral("4"), QStringLiteral("被拒绝"), QStringLiteral("R3")}));
    // The explanation of the refused row names the rent caption.
    QVERIFY(back.rows.at(2).at(3).contains(QStringLiteral("租金")));
}

void TestRegisterImport::filesOfEveryKindImport_data()
{
    QTest::addColumn<QString>("name");
    // Each case writes one file and checks the same two rows come out of it.
    QTest::addColumn<QByteArray>("bytes"); ///< empty: written by the spreadsheet library

    // The first address holds a comma inside quotes, and the dates are written two ways.
    const QString text = QStringLiteral("收件号,房屋地址,租金,联系人,联系人电话,竣工日期\r\n"
                                        "K1,\"深圳市福田区, 华强北\",1800,陈,13700000000,2001/3/4\r\n"
                                        "K2,罗湖区东门,2200,林,13600000000,2015-06-30\r\n");
    QTest::newRow("UTF-8 with a byte-order mark")
        << QStringLiteral("房源.csv") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QTest::newRow("UTF-8 without a mark") << QStringLiteral("房源.csv") << text.toUtf8();
    QStringEncoder gb18030("GB18030");
    QVERIFY(gb18030.isValid());
    // The same text in GB18030, without a mark, so the reader has to tell the encoding.
    QTest::newRow("GB18030 as Chinese Excel writes it")
        << QStringLiteral("房源.csv") << QByteArray(gb18030.encode(text));
    QTest::newRow("workbook") << QStringLiteral("房源.xlsx") << QByteArray();
}

void TestRegisterImport::filesOfEveryKindImport()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);

    const QString path = m_dir->filePath(name);
    // Empty bytes mean the workbook is built here with libxlsxwriter instead of written raw.
    if (bytes.isEmpty()) {
        lxw_workbook *book = workbook_new(path.toUtf8().constData());
        lxw_worksheet *sheet = workbook_add_worksheet(book, "房源");
        lxw_format *date = workbook_add_format(book);
        // The first date is a true date cell with a Chinese date format.
        format_set_num_format(date, "yyyy\"年\"m\"月\"d\"日\"");
        const char *captions[] = {"收件号", "房屋地址", "租金", "联系人", "联系人电话", "竣工日期"};
        for (int c = 0; c < 6; ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), captions[c], nullptr);
        worksheet_write_string(sheet, 1, 0, "K1", nullptr);
        worksheet_write_string(sheet, 1, 1, "深圳市福田区, 华强北", nullptr);
        worksheet_write_number(sheet, 1, 2, 1800, nullptr);
        worksheet_write_string(sheet, 1, 3, "陈", nullptr);
        worksheet_write_string(sheet, 1, 4, "13700000000", nullptr);
        lxw_datetime built = {2001, 3, 4, 0, 0, 0};
        worksheet_write_datetime(sheet, 1, 5, &built, date);
        worksheet_write_string(sheet, 2, 0, "K2", nullptr);
        worksheet_write_string(sheet, 2, 1, "罗湖区东门", nullptr);
        worksheet_write_number(sheet, 2, 2, 2200, nullptr);
        worksheet_write_string(sheet, 2, 3, "林", nullptr);
        worksheet_write_string(sheet, 2, 4, "13600000000", nullptr);
        // A day number without a date format, as a pasted value leaves it.
        worksheet_write_number(sheet, 2, 5, 42185, nullptr);
        // The file is only written when the workbook is closed.
        QCOMPARE(workbook_close(book), LXW_NO_ERROR);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The reader picks CSV or workbook for the file.
    const Result<SheetTable> sheet = SpreadsheetReader::read(path);
    QVERIFY2(sheet, qPrintable(sheet.message()));
    const QString table = QStringLiteral("TbRental");
    RegisterImport import(*m_dm->DbBase, table);
    // The mapping is the one proposed from the file's own captions.
    QVERIFY(import.prepare(*sheet, RegisterImport::proposeMapping(table, sheet->header)));
    const Result<ImportSummary> done = import.commit(name);
    QVERIFY(done);
    QCOMPARE(done->imported, 2);
    auto st = m_dm->DbBase->prepare(Sql("SELECT SJH, FWDZ, ZJ, LXR, LXRDH1, JGRQ FROM TbRental ORDER BY ID"));
    QVERIFY(st->step());
    // The comma inside the quoted address is kept, not taken as a column break.
    QCOMPARE(st->value(1).toString(), QStringLiteral("深圳市福田区, 华强北"));
    QCOMPARE(st->value(2).toDouble(), 1800.0);
    // The telephone stays text with all its digits.
    QCOMPARE(st->value(4).toString(), QStringLiteral("13700000000"));
    QCOMPARE(st->value(5).toString().left(10), QStringLiteral("2001-03-04"));
    QVERIFY(st->step());
    QCOMPARE(st->value(0).toString(), QStringLiteral("K2"));
    // The plain number 42185 is read as a day number: 2015-06-30.
    QCOMPARE(st->value(5).toString().left(10), QStringLiteral("2015-06-30"));
}

void TestRegisterImport::hundredThousandRowsImport()
{
    const int rows = 100000;
    const QString path = m_dir->filePath(QStringLiteral("十万.xlsx"));
    lxw_workbook_options options = {};
    // Constant memory mode writes each row as it comes, so rows have to be written in ascending
    // order, as the loop does.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(path.toUtf8().constData(), &options);
    // No name, so the library names the sheet itself.
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    const char *captions[] = {"收件号", "房屋地址", "建筑面积", "楼层", "租金", "房型", "联系人", "联系人电话"};
    for (int c = 0; c < 8; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), captions[c], nullptr);
    for (int r = 1; r <= rows; ++r) {
        worksheet_write_string(sheet, lxw_row_t(r), 0, QByteArray("H" + QByteArray::number(r)).constData(), nullptr);
        worksheet_write_string(sheet, lxw_row_t(r), 1,
                               QByteArray("南山区桃园路 " + QByteArray::number(r) + " 号").constData(), nullptr);
        worksheet_write_number(sheet, lxw_row_t(r), 2, 50 + r % 100, nullptr);
        worksheet_write_number(sheet, lxw_row_t(r), 3, r % 30, nullptr);
        worksheet_write_number(sheet, lxw_row_t(r), 4, 1000 + r % 5000, nullptr);
        worksheet_write_string(sheet, lxw_row_t(r), 5, "两室一厅", nullptr);
        worksheet_write_string(sheet, lxw_row_t(r), 6, "业主", nullptr);
        // Telephone 139 followed by 10000000 + r: row 77777 gets 13910077777, looked up at the
        // end.
        worksheet_write_string(sheet, lxw_row_t(r), 7, QByteArray("139" + QByteArray::number(10000000 + r)).constData(),
                               nullptr);
    }
    QCOMPARE(workbook_close(book), LXW_NO_ERROR);

    // The three timings are only printed; no time limit is checked.
    QElapsedTimer clock;
    clock.start();
    const Result<SheetTable> read = SpreadsheetReader::read(path);
    QVERIFY(read);
    const qint64 readMs = clock.restart();
    const QString table = QStringLiteral("TbRental");
    RegisterImport import(*m_dm->DbBase, table);
    QVERIFY(import.prepare(*read, RegisterImport::proposeMapping(table, read->header)));
    const qint64 checkMs = clock.restart();
    const Result<ImportSummary> done = import.commit(QStringLiteral("十万.xlsx"));
    QVERIFY(done);
    qInfo("read %lld ms, checked %lld ms, stored %lld ms", readMs, checkMs, clock.elapsed());
    // All 100000 rows are imported, none refused or skipped.
    QCOMPARE(done->imported, rows);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS N FROM TbRental")), rows);
    // One row checked field by field shows the number cell came through as text.
    QCOMPARE(m_dm->GetValue(Sql("SELECT LXRDH1 FROM TbRental WHERE SJH='H77777'"), QStringLiteral("LXRDH1")),
             QStringLiteral("13910077777"));
}

QTEST_MAIN(TestRegisterImport)
#include "TestRegisterImport.moc"
