/*
 * Drives the banded Report engine end to end over a temporary data file holding three rental rows.
 * init creates the file, inserts the rows through addRental and opens a read-only DataSet sorted
 * by LRR then SJH, which becomes the report's data. Each test then calls buildReport to fill the
 * title, group, detail and summary bands and to install hooks that record their call order in
 * m_hookOrder and keep a count and Money totals. The tests run prepare to lay out the pages before
 * reading the layout back through pageCount, bandsOnPage, pageTexts, drawPage or writePdf.
 */
#include "components/Report.h"
#include "datastore/DataSet.h"
#include "datastore/Engine.h"
#include "datastore/Money.h"
#include "support/GoldenFile.h"
#include "support/PdfFiles.h"
#include "support/TestFiles.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace brel;
using namespace brel::test;

// The banded report engine over a small rental table: two clerks' rows, a
// long text that wraps, totals set by hooks, page breaks and PDF output.
class TestReport : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void formatValue_data();
    void formatValue();
    void pagesBreakWhereABandDoesNotFit_data();
    void pagesBreakWhereABandDoesNotFit();
    void hooksRunOnceInPrintOrder();
    void chosenRowsWithTheirPrintedValues_data();
    void chosenRowsWithTheirPrintedValues();
    void pdfMatchesReference();
    void cjkFontIsEmbedded();
    void emptyDataPrintsTitleAndSummary();
    void stopEndsTheLayoutEarly();
    void screenAndPdfShareTheLayout();
    void fontPointsHoldOnEveryDevice();
    void unwritablePdfIsRefused();

private:
    // Inserts one row whose ZTW is fixed at '00' and whose LRRQ is fixed at 2003-01-31; only the
    // receipt, clerk, rent and ambience vary.
    void addRental(const QString &receipt, const QString &clerk, const QString &rent, const QString &ambience);
    /// Title, a group per clerk with its count and rent total, one detail
    /// band of detailHeight per row, a summary with the grand total.
    void buildReport(double detailHeight);

    // Holds the data file and every PDF a test writes. init recreates it, so each test starts from
    // a fresh file.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<DataSet> m_data;
    // QtTest runs every slot on this one object, so the report would otherwise carry bands and
    // hooks from the previous test; init reassigns it for that reason.
    Report m_report;
    // Each hook appends one entry in call order, such as "header 张三" or "detail 00000001".
    QStringList m_hookOrder;
    // Running count and rent sum for the current clerk's group, cleared by each footer hook;
    // m_totalSum keeps adding across groups for the summary.
    int m_groupCount = 0;
    Money m_groupSum, m_totalSum;
};

void TestReport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    const QString file = m_dir->filePath(QStringLiteral("报表.mdb"));
    makeBlankFile(file);
    m_db = std::make_unique<Database>();
    m_db->open(file, DataPassword);
    // Three rows: two for 张三 (1500 and 2200.5) and one for 李四 (800). The second row's long ZWHJ
    // text exercises the memo item, and the third row's text is empty.
    addRental(QStringLiteral("00000001"), QStringLiteral("张三"), QStringLiteral("1500"), QStringLiteral("近地铁站"));
    addRental(QStringLiteral("00000002"), QStringLiteral("张三"), QStringLiteral("2200.5"),
              QStringLiteral("小区环境优美，绿化率高，周边有大型超市、菜市场、银行、医院和重点小学，生活十分方便，"
                             "步行五分钟可到公交总站，十分钟到地铁站。"));
    addRental(QStringLiteral("00000003"), QStringLiteral("李四"), QStringLiteral("800"), QString());
    m_data = std::make_unique<DataSet>(m_db.get());
    m_data->setReadOnly(true);
    // Ordering by LRR first keeps each clerk's rows adjacent for the grouping on LRR; SJH then
    // orders the rows within a clerk.
    m_data->setSql(Sql("SELECT SJH, LRR, ZJ, ZWHJ, LRRQ FROM TbRental ORDER BY LRR, SJH"));
    m_data->open();
    // Dropping the previous test's bands and hooks before the new data set is attached.
    m_report = Report();
    m_report.setDataSet(m_data.get());
    m_hookOrder.clear();
}

void TestReport::cleanup()
{
    // The DataSet was built with a raw pointer to the Database, so it is released first; the
    // directory goes last, after both users of the file inside it.
    m_data.reset();
    m_db.reset();
    m_dir.reset();
}

void TestReport::addRental(const QString &receipt, const QString &clerk, const QString &rent, const QString &ambience)
{
    // The rent string goes through Money::parse and reaches the engine as a double. The fixed ZTW
    // '00' is why the '01' query in emptyDataPrintsTitleAndSummary finds no rows.
    m_db->execute(Sql("INSERT INTO TbRental (SJH, LRR, ZJ, ZWHJ, LRRQ, ZTW) VALUES (?, ?, ?, ?, '2003-01-31', '00')",
                      {receipt, clerk, Money::parse(rent)->toDouble(), ambience}));
}

void TestReport::buildReport(double detailHeight)
{
    // Item rectangles are {x, y, width, height} from the band's top-left in millimetres, the same
    // unit screenAndPdfShareTheLayout checks for the frame at 10 mm.
    Report &r = m_report;
    r.title.height = 20;
    r.title.add(ReportItem::label({0, 5, 210, 12}, QStringLiteral("房屋出租测试报表"), 22, true, Qt::AlignCenter));
    r.groupField = QStringLiteral("LRR");
    r.groupHeader.height = 10;
    r.groupHeader.add(ReportItem::field({20, 0, 40, 10}, QStringLiteral("LRR")));
    r.groupHeader.add(ReportItem::label({60, 0, 60, 10}, QStringLiteral("个人收件统计"), 10.5, true));
    // The detail's items reach down to 24 mm, because the second frame spans 8 to 24. Every height
    // the tests pass (30, 105.8, 199) leaves room for them.
    r.detail.height = detailHeight;
    r.detail.add(ReportItem::frame({10, 0, 190, 8}));
    r.detail.add(ReportItem::label({12, 0, 20, 8}, QStringLiteral("收件号："), 10.5, true));
    r.detail.add(ReportItem::field({32, 0, 40, 8}, QStringLiteral("SJH")));
    r.detail.add(ReportItem::label({80, 0, 16, 8}, QStringLiteral("租金："), 10.5, true));
    r.detail.add(ReportItem::field({96, 0, 30, 8}, QStringLiteral("ZJ"), QStringLiteral("#0.00 元")));
    r.detail.add(ReportItem::field({130, 0, 68, 8}, QStringLiteral("LRRQ"), QStringLiteral("dddddd"), 10.5,
                                   Qt::AlignRight | Qt::AlignVCenter));
    r.detail.add(ReportItem::frame({10, 8, 190, 16}));
    r.detail.add(ReportItem::label({12, 8, 24, 8}, QStringLiteral("周围环境："), 10.5, true));
    r.detail.add(ReportItem::memo({36, 9, 160, 14}, QStringLiteral("ZWHJ")));
    r.groupFooter.height = 10;
    r.groupFooter.add(ReportItem::label({20, 0, 30, 10}, QStringLiteral("收件小计")));
    // The footer's two labels start empty and are filled by name through setText in the
    // groupFooter hook, once for each group.
    ReportItem total = ReportItem::label({50, 0, 30, 10}, QString());
    total.name = QStringLiteral("lbTotal1");
    r.groupFooter.add(total);
    ReportItem sum = ReportItem::label({100, 0, 40, 10}, QString());
    sum.name = QStringLiteral("lbSum1");
    r.groupFooter.add(sum);
    r.summary.height = 12;
    r.summary.add(ReportItem::label({20, 0, 30, 12}, QStringLiteral("佣金合计"), 12, true));
    // Starts as "0.00 元"; the summary hook overwrites it with the grand total.
    ReportItem grand = ReportItem::label({100, 0, 40, 12}, QStringLiteral("0.00 元"), 12);
    grand.name = QStringLiteral("lbSum2");
    r.summary.add(grand);

    // Resetting here, and not only in init, lets a second prepare on the same report start its
    // totals from zero rather than adding to the previous run's totals.
    r.beforeStart = [this] {
        m_hookOrder << QStringLiteral("start");
        m_groupCount = 0;
        m_groupSum = m_totalSum = Money();
    };
    r.title.beforePrint = [this] { m_hookOrder << QStringLiteral("title"); };
    r.groupHeader.beforePrint = [this] {
        m_hookOrder << QStringLiteral("header ") + m_data->asText(QStringLiteral("LRR"));
    };
    // Reads the row being printed through m_data. For 张三 the two rows leave m_groupCount at 2 and
    // m_groupSum at 1500 + 2200.5 = 3700.5.
    r.detail.beforePrint = [this] {
        m_hookOrder << QStringLiteral("detail ") + m_data->asText(QStringLiteral("SJH"));
        ++m_groupCount;
        m_groupSum += m_data->asMoney(QStringLiteral("ZJ"));
        m_totalSum += m_data->asMoney(QStringLiteral("ZJ"));
    };
    // For 张三 this writes "2 件" and "3700.50 元", and for 李四 "1 件" and "800.00 元". It then clears
    // the group state so the next clerk starts from zero.
    r.groupFooter.beforePrint = [this] {
        m_hookOrder << QStringLiteral("footer");
        m_report.setText(QStringLiteral("lbTotal1"), QStringLiteral("%1 件").arg(m_groupCount));
        m_report.setText(QStringLiteral("lbSum1"), m_groupSum.format(QStringLiteral("%0.2f")) + QStringLiteral(" 元"));
        m_groupCount = 0;
        m_groupSum = Money();
    };
    // With all three rows, the grand total is 1500 + 2200.5 + 800, printed as "4500.50 元".
    r.summary.beforePrint = [this] {
        m_hookOrder << QStringLiteral("summary");
        m_report.setText(QStringLiteral("lbSum2"), m_totalSum.format(QStringLiteral("%0.2f")) + QStringLiteral(" 元"));
    };
}

void TestReport::formatValue_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    // Money goes in through QVariant::fromValue, so formatValue receives the Money type; the
    // "engine double" row covers a plain double.
    const QVariant money = QVariant::fromValue(*Money::parse(QStringLiteral("1234.5")));
    QTest::newRow("money #0.00") << money << "#0.00"
                                 << "1234.50";
    QTest::newRow("money with unit") << money << "#0.00 元"
                                     << "1234.50 元";
    // Under "#.##", 88.125 is expected to print as 88.12.
    QTest::newRow("area #.##") << QVariant::fromValue(*Money::parse(QStringLiteral("88.125"))) << "#.##"
                               << "88.12";
    // Among these rows an empty value prints a zero only under "#0.00 元". Every other format,
    // including those with a bracketed unit, prints nothing.
    QTest::newRow("empty area") << QVariant() << "#.##"
                                << "";
    QTest::newRow("empty sum") << QVariant() << "#0.00 元"
                               << "0.00 元";
    QTest::newRow("count") << QVariant(qint64(7)) << "0 件"
                           << "7 件";
    QTest::newRow("no count") << QVariant() << "0 (层)"
                              << "";
    QTest::newRow("no area with unit") << QVariant() << "#.## (平方米)"
                                       << "";
    QTest::newRow("engine double") << QVariant(2200.5) << "%0.2f"
                                   << "2200.50";
    // "dddddd" gives the long date form. A QDateTime keeps only its date part, so 10:00 on
    // 2003-01-31 prints as 2003年1月31日.
    QTest::newRow("long date") << QVariant(QDate(2003, 1, 1)) << "dddddd"
                               << "2003年1月1日";
    QTest::newRow("long date with time") << QVariant(QDateTime(QDate(2003, 1, 31), QTime(10, 0))) << "dddddd"
                                         << "2003年1月31日";
    QTest::newRow("short date") << QVariant(QDate(2003, 12, 5)) << "yyyy-MM-dd"
                                << "2003-12-05";
    QTest::newRow("no date") << QVariant() << "dddddd"
                             << "";
    const QVariant commission = QVariant::fromValue(*Money::parse(QStringLiteral("0.668")));
    // "0.####" drops trailing zeros and copies the bracketed unit after the number: 0.668 stays
    // 0.668, and 2.0 prints as 2.
    QTest::newRow("plain amount with unit") << commission << "0.#### (万元)"
                                            << "0.668 (万元)";
    QTest::newRow("plain whole amount") << QVariant(2.0) << "0.#### (万元)"
                                        << "2 (万元)";
    QTest::newRow("no plain amount") << QVariant() << "0.#### (万元)"
                                     << "";
    // With an empty format the text comes back unchanged, quotes included.
    QTest::newRow("plain text") << QVariant(QStringLiteral("朝南\"大\"")) << ""
                                << "朝南\"大\"";
}

void TestReport::formatValue()
{
    QFETCH(QVariant, value);
    QFETCH(QString, format);
    QFETCH(QString, text);
    QCOMPARE(Report::formatValue(value, format), text);
}

void TestReport::pagesBreakWhereABandDoesNotFit_data()
{
    QTest::addColumn<double>("detailHeight");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QList<int>>("detailsPerPage");
    // 20 title + 2 headers + 2 footers (40) + 12 summary = 72 mm besides the details.
    QTest::newRow("all on one page") << 30.0 << 1 << QList<int>{3};
    // At 30 mm everything totals 72 + 3 × 30 = 162 mm on one page. At 105.8 the three details
    // alone need 317.4 mm and are expected to split 2 then 1. At 199 each detail takes a page of
    // its own.
    QTest::newRow("two per page") << 105.8 << 2 << QList<int>{2, 1};
    QTest::newRow("one per page") << 199.0 << 3 << QList<int>{1, 1, 1};
}

void TestReport::pagesBreakWhereABandDoesNotFit()
{
    QFETCH(double, detailHeight);
    QFETCH(int, pages);
    QFETCH(QList<int>, detailsPerPage);
    buildReport(detailHeight);
    // prepare returns the page count, which must also match what pageCount reports afterwards.
    QCOMPARE(m_report.prepare(), pages);
    QCOMPARE(m_report.pageCount(), pages);
    QList<int> counted;
    for (int page = 1; page <= pages; ++page)
        counted << m_report.bandsOnPage(page, Report::BandKind::Detail);
    QCOMPARE(counted, detailsPerPage);
    // The title prints only on the first page, and the summary only on the last.
    QCOMPARE(m_report.bandsOnPage(1, Report::BandKind::Title), 1);
    QCOMPARE(m_report.bandsOnPage(pages, Report::BandKind::Summary), 1);
    QVERIFY(!m_report.stoppedEarly());
}

void TestReport::hooksRunOnceInPrintOrder()
{
    buildReport(30);
    m_report.prepare();
    // Each band hook fires once, in the order the bands print: start, title, then header, details
    // and footer for each clerk in LRR order, then summary.
    const QStringList order = {QStringLiteral("start"),           QStringLiteral("title"),
                               QStringLiteral("header 张三"),     QStringLiteral("detail 00000001"),
                               QStringLiteral("detail 00000002"), QStringLiteral("footer"),
                               QStringLiteral("header 李四"),     QStringLiteral("detail 00000003"),
                               QStringLiteral("footer"),          QStringLiteral("summary")};
    QCOMPARE(m_hookOrder, order);
    // Drawing a page again runs no hook: the totals keep their values.
    QImage page(100, 100, QImage::Format_RGB32);
    QPainter painter(&page);
    m_report.drawPage(painter, 1);
    QCOMPARE(m_hookOrder.size(), order.size());
}

void TestReport::chosenRowsWithTheirPrintedValues_data()
{
    QTest::addColumn<bool>("choose");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QStringList>("hooks");
    // Rows 0 and 1 are 张三's, row 2 李四's.
    QTest::newRow("every row") << false << QList<int>()
                               << QStringList{"header 张三", "detail 00000001", "detail 00000002", "footer",
                                              "header 李四", "detail 00000003", "footer"};
    QTest::newRow("chosen rows in their order")
        << true << QList<int>{2, 0}
        << QStringList{"header 李四", "detail 00000003", "footer", "header 张三", "detail 00000001", "footer"};
    QTest::newRow("a row past the end is left out")
        << true << QList<int>{1, 7} << QStringList{"header 张三", "detail 00000002", "footer"};
    QTest::newRow("no row") << true << QList<int>() << QStringList();
}

void TestReport::chosenRowsWithTheirPrintedValues()
{
    QFETCH(bool, choose);
    QFETCH(QList<int>, rows);
    QFETCH(QStringList, hooks);
    buildReport(30);
    if (choose)
        m_report.setRows(QVector<int>(rows.begin(), rows.end()));
    // What a row prints may differ from what it stores.
    m_report.fieldValue = [this](int row, const QString &field) -> QVariant {
        // Looks up the stored value by row and field name. Only SJH is rewritten, to "第" plus the
        // receipt, so the printed text differs from what the hooks see through asText.
        const QVariant stored = m_data->valueAt(row, m_data->fieldIndex(field));
        return field == QLatin1String("SJH") ? QVariant(QStringLiteral("第") + stored.toString()) : stored;
    };
    m_report.prepare();
    // mid(2, size - 3) drops "start" and "title" at the front and "summary" at the end, leaving
    // the band hooks. For "no row" this is mid(2, 0), an empty list.
    QCOMPARE(m_hookOrder.mid(2, m_hookOrder.size() - 3), hooks);
    QStringList printed;
    for (int page = 1; page <= m_report.pageCount(); ++page) {
        for (const QString &text : m_report.pageTexts(page)) {
            // Among these texts only the receipt numbers contain "0000000", so this collects the
            // printed SJH values page by page in print order.
            if (text.contains(QStringLiteral("0000000")))
                printed << text;
        }
    }
    QStringList expected;
    for (const QString &hook : hooks) {
        // mid(7) strips "detail ", so "detail 00000003" expects the printed text "第00000003".
        if (hook.startsWith(QStringLiteral("detail ")))
            expected << QStringLiteral("第") + hook.mid(7);
    }
    QCOMPARE(printed, expected);
    QCOMPARE(m_report.pageTexts(1).first(), QStringLiteral("房屋出租测试报表"));
}

void TestReport::pdfMatchesReference()
{
    // A 105.8 mm detail gives two pages, as in the page-break data.
    buildReport(105.8);
    QCOMPARE(m_report.prepare(), 2);
    const QString pdf = m_dir->filePath(QStringLiteral("报表.pdf"));
    QVERIFY(m_report.writePdf(pdf));
    QCOMPARE(pdfPageCount(pdf), 2);
    const QByteArray text = pdfText(pdf);
    QVERIFY2(!text.isEmpty(), "pdftotext read nothing");
    // Compares the PDF text with the golden file report-grouped.txt; the returned diff is empty on
    // a match and is printed on a mismatch.
    const QString diff = compareWithGolden(QStringLiteral("report-grouped.txt"), text);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    // A range writes exactly those pages.
    const QString second = m_dir->filePath(QStringLiteral("第二页.pdf"));
    // Page range 2 to 2 holds only 李四's detail, so 00000003 appears and 00000001 does not.
    QVERIFY(m_report.writePdf(second, 2, 2));
    QCOMPARE(pdfPageCount(second), 1);
    QVERIFY(QString::fromUtf8(pdfText(second)).contains(QStringLiteral("00000003")));
    QVERIFY(!QString::fromUtf8(pdfText(second)).contains(QStringLiteral("00000001")));
    // Renders page 1 to a picture only when the environment variable names a file.
    if (const QString png = qEnvironmentVariable("BRELVANTO_SCREENSHOT"); !png.isEmpty())
        renderPage(pdf, 1, png);
}

void TestReport::cjkFontIsEmbedded()
{
    buildReport(30);
    m_report.prepare();
    const QString pdf = m_dir->filePath(QStringLiteral("字体.pdf"));
    QVERIFY(m_report.writePdf(pdf));
    const QStringList fonts = embeddedFonts(pdf);
    QVERIFY2(!fonts.isEmpty(), "no embedded font");
    // Spaces are removed from the family before the case-insensitive match. Any one embedded font
    // containing it passes, and on failure the message lists every font found.
    const QString family = m_report.fontFamily().remove(QLatin1Char(' '));
    bool found = false;
    for (const QString &font : fonts)
        found = found || font.contains(family, Qt::CaseInsensitive);
    QVERIFY2(found, qPrintable(fonts.join(QLatin1Char(','))));
}

void TestReport::emptyDataPrintsTitleAndSummary()
{
    m_data->close();
    // Every inserted row has ZTW '00', so this query returns no rows and no group or detail band
    // prints.
    m_data->setSql(Sql("SELECT SJH, LRR, ZJ, ZWHJ, LRRQ FROM TbRental WHERE ZTW = ?", {QStringLiteral("01")}));
    m_data->open();
    buildReport(30);
    QCOMPARE(m_report.prepare(), 1);
    QCOMPARE(m_report.bandsOnPage(1, Report::BandKind::GroupHeader), 0);
    QCOMPARE(m_report.bandsOnPage(1, Report::BandKind::GroupFooter), 0);
    QCOMPARE(m_report.bandsOnPage(1, Report::BandKind::Detail), 0);
    QCOMPARE(m_report.bandsOnPage(1, Report::BandKind::Summary), 1);
    const QString pdf = m_dir->filePath(QStringLiteral("空.pdf"));
    QVERIFY(m_report.writePdf(pdf));
    const QString text = QString::fromUtf8(pdfText(pdf));
    // The summary still prints, and its grand-total label reads "0.00 元".
    QVERIFY2(text.contains(QStringLiteral("0.00 元")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("房屋出租测试报表")));
}

void TestReport::stopEndsTheLayoutEarly()
{
    // At 199 mm each detail fills a page, so 00000001 lands on page 1 and 00000002 on page 2.
    buildReport(199);
    // Replacing the hook leaves the totals untouched; only stopping is tested here.
    m_report.detail.beforePrint = [this] {
        if (m_data->asText(QStringLiteral("SJH")) == QLatin1String("00000002"))
            m_report.stop();
    };
    m_report.prepare();
    QVERIFY(m_report.stoppedEarly());
    // Layout ends after the 00000002 band: page 2 holds that one detail and no summary.
    QCOMPARE(m_report.pageCount(), 2);
    QCOMPARE(m_report.bandsOnPage(2, Report::BandKind::Detail), 1);
    QCOMPARE(m_report.bandsOnPage(2, Report::BandKind::Summary), 0);
    // The next layout starts afresh.
    m_report.detail.beforePrint = nullptr;
    // With the hook cleared, the full three pages come back and the stop flag is cleared.
    QCOMPARE(m_report.prepare(), 3);
    QVERIFY(!m_report.stoppedEarly());
}

void TestReport::screenAndPdfShareTheLayout()
{
    buildReport(105.8);
    m_report.prepare();
    // An A4 page at 96 dpi: the text stays inside and the frames are drawn.
    QImage page(794, 1123, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    m_report.drawPage(painter, 1);
    painter.end();
    // Checks every second pixel in both directions, a quarter of the image, and counts those with
    // gray below 128; more than 500 shows content was drawn.
    int dark = 0;
    for (int y = 0; y < page.height(); y += 2)
        for (int x = 0; x < page.width(); x += 2)
            dark += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
    QVERIFY(dark > 500);
    // The frame's left edge lies at 10 mm, 37.8 px at 96 dpi, below the title (20 mm) and header (10 mm).
    const int y = int((30 + 4) * 96 / 25.4);
    QVERIFY(qGray(page.pixel(37, y)) < 160 || qGray(page.pixel(38, y)) < 160);
    QCOMPARE(qGray(page.pixel(30, y)), 255);
}

/// Height in pixels of the dark part of the image's top rows (the title).
static int titleHeight(const QImage &image, int rows)
{
    // Records the first and last rows that hold any pixel with gray below 128, moving to the next
    // row at its first dark pixel. A title inked on rows 10 to 40 gives 31; no dark pixel gives 0.
    int first = -1, last = -1;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

void TestReport::fontPointsHoldOnEveryDevice()
{
    // The painter is not scaled to millimetres: a 22 point title is three
    // times as many pixels at 288 dpi as at 96 dpi, as on paper.
    buildReport(30);
    m_report.prepare();
    int heights[2] = {0, 0};
    const int dpis[2] = {96, 288};
    for (int i = 0; i < 2; ++i) {
        // Pixels per millimetre: 96/25.4 ≈ 3.78 gives a 793 × 1122 image, and 288/25.4 ≈ 11.34
        // gives 2381 × 3367.
        const double mm = dpis[i] / 25.4;
        QImage page(int(210 * mm), int(297 * mm), QImage::Format_RGB32);
        // Sets the image's resolution to the tested dpi, rounded to the nearest dot per metre:
        // 3780 at 96 dpi and 11339 at 288 dpi.
        page.setDotsPerMeterX(int(dpis[i] / 0.0254 + 0.5));
        page.setDotsPerMeterY(int(dpis[i] / 0.0254 + 0.5));
        page.fill(Qt::white);
        QPainter painter(&page);
        m_report.drawPage(painter, 1);
        painter.end();
        // Scans only the top 20 mm, the title band's height: 75 rows at 96 dpi and 226 at 288 dpi.
        heights[i] = titleHeight(page, int(20 * mm));
    }
    QVERIFY(heights[0] > 15);
    const double ratio = double(heights[1]) / heights[0];
    // Allows ±0.3 around the device ratio 288/96 = 3.
    QVERIFY2(ratio > 2.7 && ratio < 3.3, qPrintable(QString::number(ratio)));
}

void TestReport::unwritablePdfIsRefused()
{
    buildReport(30);
    m_report.prepare();
    // The folder 没有的文件夹 is never created in the temporary directory, so the write fails. The
    // returned Outcome reports not ok, with a message containing 无法写入文件.
    const Outcome written = m_report.writePdf(m_dir->filePath(QStringLiteral("没有的文件夹/报表.pdf")));
    QVERIFY(!written.ok());
    QVERIFY(written.message().contains(QStringLiteral("无法写入文件")));
}

QTEST_MAIN(TestReport)
#include "TestReport.moc"
