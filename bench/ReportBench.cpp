/*
 * Times the rental notice report against a bare drawing of the same layout. Rows are generated in
 * TbRental, Notices builds the program's sheet report over them, and bareNotices draws that
 * report's detail items straight from the sheet statement with a QPainter on a QPdfWriter.
 * runReportBenchmark does this at 200 and 1000 rows, recording total time, pages, first-page time
 * and peak memory. It then closes its handle and passes the file to runChosenRowsPreview, which
 * times the sheet window loading 10,000 chosen ids against a DataSet whose statement has those ids
 * written in.
 */
#include "Benchmarks.h"

#include "components/Report.h"
#include "datastore/DataModule.h"
#include "datastore/DataSet.h"
#include "datastore/Engine.h"
#include "datastore/Globalvar.h"
#include "datastore/Schema.h"
#include "reports/ReportLayouts.h"
#include "reports/SheetForm.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

namespace brel::bench {

namespace {

const QString Key = QStringLiteral("381957");

void fillRentals(Database &db, int count)
{
    // The delete is outside the transaction and replaces earlier rows, so the 1000-row pass does
    // not add to the 200-row one.
    db.execute(Sql("DELETE FROM TbRental"));
    Transaction tx(db);
    // The recursive CTE yields x from 1 to count, since its seed row 1 is unconditional. SJH is x
    // padded to eight digits (42 gives '00000042'), LC cycles 1 to 30 and ZJ runs 800 to 5799.
    db.execute(
        Sql(QStringLiteral(
                "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<?) "
                "INSERT INTO TbRental (SJH, FWDZ, DGDZ, JZMJ, FX, CX, LC, ZJ, QY, JGRQ, ZXQK, ZWHJ, FWSS, JTQK, "
                "CZFBZ1, LRR, LRRQ, ZTW) SELECT printf('%08d', x), '人民路' || x || '号', '人民路', 40 + x % 90, "
                "'两室一厅', '朝南', x % 30 + 1, 800 + x % 5000, '城东', '2001-05-01', '精装修', "
                "'小区环境优美，绿化率高，周边有大型超市、菜市场、银行、医院和重点小学，生活十分方便。', "
                "'空调、冰箱、洗衣机、热水器、宽带', '公交车站步行五分钟，地铁站十分钟', '家电齐全，拎包入住', "
                "'小王', '2003-01-02', '00' FROM c"),
            {count}));
    tx.commit();
}

/// The rental notice over the file's rentals: the program's sheet layout.
struct Notices {
    // The read-only set is opened on the sheet statement before the layout is built. The title
    // band is 20 mm tall and holds the 22-point bold title at 4 mm; buildSheetLayout adds the
    // rest.
    explicit Notices(Database &db) : data(&db)
    {
        data.setReadOnly(true);
        data.setSql(sheetStatement(Sheet::RentalRelease));
        data.open();
        report.setDataSet(&data);
        report.title.height = 20;
        report.title.add(ReportItem::label({0, 4, Report::PageWidth, 14}, sheetOf(Sheet::RentalRelease).title, 22, true,
                                           Qt::AlignCenter));
        buildSheetLayout(report, Sheet::RentalRelease);
    }
    // Members are built in declaration order, so data exists before report points at it and
    // outlives it on destruction.
    DataSet data;
    Report report;
};

/// The same texts and rectangles drawn straight from the statement, with a
/// bare painter on a PDF writer: the limit of what the engine could do.
int bareNotices(Database &db, const Report &layout, const QString &pdf)
{
    QPdfWriter writer(pdf);
    writer.setResolution(600);
    Report::setUpDevice(writer);
    QPainter painter(&writer);
    // Layout rectangles are in millimetres; dividing the device's dots per inch by 25.4 gives
    // device units per millimetre, about 23.6 at 600 dpi.
    const double mm = writer.logicalDpiX() / 25.4;
    auto statement = db.prepare(sheetStatement(Sheet::RentalRelease));
    // Names are upper-cased here and at lookup, so a layout field matches its column whatever its
    // case.
    QHash<QString, int> columns;
    for (int c = 0; c < statement->columnCount(); ++c)
        columns.insert(statement->columnName(c).toUpper(), c);
    QFont title(layout.fontFamily());
    title.setPointSizeF(22);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRectF(0, 4 * mm, Report::PageWidth * mm, 14 * mm), Qt::AlignCenter,
                     sheetOf(Sheet::RentalRelease).title);
    // top is in millimetres and starts below the 20 mm title band; later pages start at 0 because
    // only the first page has a title.
    double top = 20;
    int pages = 1;
    const double height = layout.detail.height;
    while (statement->step()) {
        // A row is drawn on the current page only if it ends at or before PageHeight; otherwise it
        // opens a new page.
        if (top + height > Report::PageHeight) {
            writer.newPage();
            ++pages;
            top = 0;
        }
        for (const ReportItem &item : layout.detail.items) {
            const QRectF r(item.mm.x() * mm, (top + item.mm.y()) * mm, item.mm.width() * mm, item.mm.height() * mm);
            // Frames draw a 0.25 mm outline and no text.
            if (item.kind == ReportItem::Kind::Frame) {
                painter.setPen(QPen(Qt::black, 0.25 * mm));
                painter.drawRect(r);
                continue;
            }
            // Labels draw their own text. Other kinds treat item.text as a column name and read it
            // from the current row; memos also wrap.
            const QString text = item.kind == ReportItem::Kind::Label
                                     ? item.text
                                     : statement->value(columns.value(item.text.toUpper())).toString();
            QFont font(layout.fontFamily());
            font.setPointSizeF(item.points);
            font.setBold(item.bold);
            painter.setFont(font);
            painter.drawText(r, int(item.align) | (item.kind == ReportItem::Kind::Memo ? Qt::TextWordWrap : 0), text);
        }
        top += height;
    }
    painter.end();
    return pages;
}

/// The rental notice of 10,000 rentals a clerk chose out of 12,000, in the
/// sheet window as the search window hands them over: the statement with the
/// chosen ids, the rows the user may print, the pages laid out and the first
/// one drawn. The bare side lays out the same pages from the same statement
/// with the ids written into its text (the fastest list the engine reads).
void runChosenRowsPreview(const QString &file, QTextStream &out)
{
    constexpr int Chosen = 10000;
    QStringList ids, literal;
    {
        Database db;
        db.open(file, Key);
        // Of 12,000 rows, every sixth (2,000) is skipped, leaving exactly 10,000.
        fillRentals(db, Chosen + Chosen / 5);
        auto st = db.prepare(Sql("SELECT ID FROM TbRental ORDER BY ID"));
        int n = 0;
        while (st->step()) {
            // Every sixth left out; the rest in a scrambled order.
            if (++n % 6 != 0 && ids.size() < Chosen)
                ids << QString::number(st->int64(0));
        }
    }
    // Swapping index i with its mirror for i = 0, 7, 14 and so on below 5000 scrambles the order
    // without changing the set.
    for (qsizetype i = 0; i < ids.size() / 2; i += 7)
        ids.swapItemsAt(i, ids.size() - 1 - i);
    literal = ids;
    TDM dm;
    dm.DbBase->open(file, Key);
    // With these user settings and every resource flag set, both sides should keep all the chosen
    // rows, which the check after the runs requires.
    CurrentUser.Id = 1;
    CurrentUser.SSFD.clear();
    for (ResRecord &r : CurrentUser.Res)
        r.DYQX = r.DHQX = r.LLQX = true;
    const Sql bareSql = sheetStatement(Sheet::RentalRelease)
                            .followedBy(Sql(QStringLiteral(" AND Id IN (%1)").arg(literal.join(QLatin1Char(',')))));

    TQSheetFm form(Sheet::RentalRelease);
    form.resize(1000, 800);
    form.show();
    // 794 by 1123 pixels is A4 at 96 dpi; only page 1 is painted.
    auto drawFirst = [](Report &report) {
        QImage first(794, 1123, QImage::Format_RGB32);
        first.fill(Qt::white);
        QPainter painter(&first);
        report.drawPage(painter, 1);
    };
    std::vector<double> app, bare;
    int appRows = 0, bareRows = 0, appPages = 0, barePages = 0;
    // The sides alternate over three runs, and the median of each is reported.
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        form.LoadReport(ids);
        drawFirst(form.QuickRep1);
        app.push_back(t.nsecsElapsed() / 1e6);
        appRows = form.QReport->recordCount();
        appPages = form.PageCount;

        t.restart();
        DataSet data(dm.DbBase);
        data.setReadOnly(true);
        data.setSql(bareSql);
        data.open();
        Report report;
        report.setDataSet(&data);
        buildSheetLayout(report, Sheet::RentalRelease);
        // fitSheetToUser returns the rows the user may print, compared below with the window's
        // count.
        bareRows = fitSheetToUser(report, Sheet::RentalRelease);
        barePages = report.prepare();
        drawFirst(report);
        bare.push_back(t.nsecsElapsed() / 1e6);
    }
    // A side that read any count other than Chosen aborts the benchmark rather than report an
    // uneven ratio.
    if (appRows != bareRows || appRows != Chosen)
        qFatal("chosen rows: the program read %d rows, the bare side %d", appRows, bareRows);
    {
        const Sql appSql = sheetStatement(Sheet::RentalRelease).followedBy(form.IdFilter());
        for (const auto &[name, sql] : {std::pair{"program", appSql}, std::pair{"bare", bareSql}}) {
            // Column 3 of each EXPLAIN QUERY PLAN row is the step's text.
            auto plan = dm.DbBase->prepare(Sql(QStringLiteral("EXPLAIN QUERY PLAN ") + sql.text, sql.values));
            out << "plan chosen_rentals_10000_preview (" << name << "):" << Qt::endl;
            while (plan->step())
                out << "    " << plan->value(3).toString() << Qt::endl;
        }
    }
    std::sort(app.begin(), app.end());
    std::sort(bare.begin(), bare.end());
    // With three runs, index 1 of the sorted times is the median.
    printRatio(out, QStringLiteral("chosen_rentals_10000_preview"), app[app.size() / 2], bare[bare.size() / 2]);
    out << "chosen_rentals_10000_preview_pages: " << appPages << " (bare " << barePages << ")" << Qt::endl;
}

} // namespace

void runReportBenchmark(QTextStream &out)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("reports.mdb"));
    Database db;
    db.create(file, Key);
    Schema::createAll(db);
    Schema::fillBlankContent(db);

    // Peak memory at two sizes: pages are drawn as they are needed, so a
    // report five times longer should not need five times the memory.
    for (const int records : {200, 1000}) {
        fillRentals(db, records);
        int pages = 0;
        double firstMs = 0;
        // appRun times the whole job: building the report, preparing pages, drawing page 1
        // (firstMs) and writing the PDF.
        auto appRun = [&] {
            QElapsedTimer timer;
            timer.start();
            Notices notices(db);
            pages = notices.report.prepare();
            QImage first(794, 1123, QImage::Format_RGB32);
            first.fill(Qt::white);
            {
                QPainter painter(&first);
                notices.report.drawPage(painter, 1);
            }
            firstMs = timer.nsecsElapsed() / 1e6;
            if (const Outcome written = notices.report.writePdf(dir.filePath(QStringLiteral("app.pdf"))); !written)
                out << "writing the PDF failed: " << written.message() << Qt::endl;
            return timer.nsecsElapsed() / 1e6;
        };
        int barePages = 0;
        // The bare side draws the program's layout, made beforehand.
        const Notices layout(db);
        auto bareRun = [&] {
            QElapsedTimer timer;
            timer.start();
            barePages = bareNotices(db, layout.report, dir.filePath(QStringLiteral("bare.pdf")));
            return timer.nsecsElapsed() / 1e6;
        };
        resetPeak();
        // Peak memory is VmHWM after the first run minus resident memory before it, in kilobytes
        // divided by 1024.
        const qint64 startKb = statusKb("VmRSS");
        // The first run pays for what a process does once (fonts, the PDF
        // engine's tables) and measures the memory; the sides then alternate.
        appRun();
        const double peakMb = (statusKb("VmHWM") - startKb) / 1024.0;
        // Each figure is the best of three runs; 1e100 means any run replaces it.
        double appMs = 1e100, bareMs = 1e100, bestFirstMs = 1e100;
        for (int run = 0; run < 3; ++run) {
            appMs = std::min(appMs, appRun());
            // firstMs is overwritten by every appRun, so its best is kept separately.
            bestFirstMs = std::min(bestFirstMs, firstMs);
            bareMs = std::min(bareMs, bareRun());
        }
        firstMs = bestFirstMs;

        const QString name = QStringLiteral("rental_notices_%1_to_pdf").arg(records);
        printRatio(out, name, appMs, bareMs);
        out << name << "_pages: " << pages << " (bare " << barePages << "), "
            << QString::number(pages * 1000.0 / appMs, 'f', 1) << " pages/s" << Qt::endl;
        out << name << "_first_page_preview_ms: " << QString::number(firstMs, 'f', 1) << Qt::endl;
        out << name << "_peak_memory_mb: " << QString::number(peakMb, 'f', 1) << Qt::endl;
    }
    // The handle is closed before runChosenRowsPreview opens the file through its own module.
    db.close();
    runChosenRowsPreview(file, out);
}

} // namespace brel::bench
